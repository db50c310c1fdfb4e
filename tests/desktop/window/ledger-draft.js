// The ledger's income-tax draft from the window: "Enviar al Gestor" downloads the draft and
// opens the mail link, which the host hands to the system (recorded by the test host); the
// reminder is a native alert.
@PRELUDE@
const store = await openWorkspaceWithApartment();
await store.saveSettings({
  ...(await store.getSettings()),
  accountant_email: 'gestor@despacho.es',
  business_name: 'Casa Azul SL',
});
await store.saveFiscalProfile({ tipo_fiscal: 'Autónomo', nif_cif: 'B12345678' });
const now = Date.now();
await store.saveMovement({
  id: 'm1',
  date: localDay(),
  type: 'income',
  amount_gross: 250.5,
  amount_net: 250.5,
  accounting_bucket: 'A',
  apartment_id: 'a_atico',
  created_at: now,
  updated_at: now,
});
location.hash = '#/accounting';
await click('Renta');
// the figures show once the ledger has loaded
await until(() => /Ingresos Brutos\s*\+250[.,]5/i.test(document.body.innerText), 'the loaded draft tab');
const downloaded = new Promise((resolve) => {
  window.addEventListener('varnelo:download', (event) => resolve(event.detail), { once: true });
  setTimeout(() => resolve({ error: 'no download event' }), 10000);
});
await click('Enviar al Gestor');
const download = await downloaded;
// the reminder follows a second later
await sleep(2500);
return { download, href: location.href, year: new Date().getFullYear() };
