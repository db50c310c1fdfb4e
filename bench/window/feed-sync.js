// The sync of one large feed from the channel manager page, as "Sincronizar" starts it, beside
// the apartment's own bookings: its time and the longest the page left a 5 ms timer waiting
// meanwhile (this engine reports no long tasks), the feed bookings stored, what the connection
// card says at the end, and then a save of the grown workspace with its own longest wait.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const store = window.projectManager.getStore();
const own = @OWN@;
await store.saveProperty({ id: 'prop-big', name: 'Casa Grande' });
await store.saveApartment({ id: 'apt-big', property_id: 'prop-big', name: 'Ático Grande' });
await store.transaction((tx) => {
  for (let i = 0; i < own; i++) {
    const d = new Date(Date.UTC(2010, 0, 1 + i)).toISOString().slice(0, 10);
    const e = new Date(Date.UTC(2010, 0, 2 + i)).toISOString().slice(0, 10);
    tx.executeWithParams(
      `INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source, guest_name, project_id, created_at)
       VALUES (?, 'prop-big', 'apt-big', 'placeholder', ?, ?, 'confirmed', 100, 2, 'DIRECT_WEB', ?, ?, 0)`,
      [`own${i}`, d, e, `Huésped ${i}`, store.getProjectScopeId()],
    );
  }
});
await store.saveChannelConnection({
  id: 'c-big',
  apartment_id: 'apt-big',
  channel_name: 'AIRBNB',
  ical_url: @URL@,
  force_direct: true,
  enabled: true,
});
location.hash = '/channel-manager';
(await until(() => document.querySelector('[data-apartment="apt-big"]'), 'the apartment card', 60000)).click();
const sync = await until(
  () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sincronizar' && !b.disabled),
  'Sincronizar',
  60000,
);
let last = performance.now();
let longest = 0;
const probe = setInterval(() => {
  const now = performance.now();
  longest = Math.max(longest, now - last);
  last = now;
}, 5);
const t0 = performance.now();
sync.click();
await until(() => document.querySelector('[data-sync-progress]'), 'the progress', 600000);
await until(() => !document.querySelector('[data-sync-progress]'), 'the end of the sync', 3600000);
await until(
  () => ![...document.querySelectorAll('button[disabled]')].some((b) => b.textContent.includes('Sincronizar')),
  'Sincronizar back',
  600000,
);
const ms = performance.now() - t0;
clearInterval(probe);
const stored = (
  await store.query(
    "SELECT COUNT(*) AS n FROM bookings WHERE apartment_id = 'apt-big' AND external_ref IS NOT NULL",
  )
)[0].n;
// the page reads its lists again once the sync is over
try {
  await until(() => document.querySelector('[data-status]')?.getAttribute('data-status') !== 'incomplete', 'the card', 60000);
} catch {
  // the card says what it says
}
const card = document.querySelector('[data-status]')?.textContent?.trim() ?? '?';
// Then one save of the grown workspace as Guardar runs it, and the longest wait meanwhile.
let saveLast = performance.now();
let saveLongest = 0;
const saveProbe = setInterval(() => {
  const now = performance.now();
  saveLongest = Math.max(saveLongest, now - saveLast);
  saveLast = now;
}, 5);
const s0 = performance.now();
await window.projectManager.saveProject();
const saveMs = performance.now() - s0;
clearInterval(saveProbe);
const mb = (await store.export()).length / 1048576;
return { ms, longest, stored, card, save: { ms: saveMs, longest: saveLongest, mb } };
