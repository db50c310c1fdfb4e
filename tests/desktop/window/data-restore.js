// A JSON data file restored on the data tools page in the window: parsed by its worker (no
// fallback to the page's thread), its progress and result told in toasts, no dialog; a file
// whose guest name is far too long is refused naming the row and the field.
@PRELUDE@
const store = await openWorkspaceWithApartment();
const warnings = [];
const warn = console.warn;
console.warn = (...args) => {
  warnings.push(args.map(String).join(' '));
  warn.apply(console, args);
};
location.hash = '#/importers';
(await until(() => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === 'Backup'), 'the tabs')).click();
const input = await until(() => document.querySelector('[data-tool="restore-data"]'), 'the data restore');
const toast = (text) =>
  until(
    () => [...document.querySelectorAll('[data-sonner-toast]')].find((t) => t.textContent.includes(text)),
    `the toast "${text}"`,
    180000,
  );
const choose = (name, file) => {
  const files = new DataTransfer();
  files.items.add(new File([JSON.stringify(file, null, 2)], name, { type: 'application/json' }));
  input.files = files.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
};
const booking = (i) => ({ id: `b${i}`, apartment_id: 'a_atico', check_in: '2026-03-01', check_out: '2026-03-04', guest_name: `Huésped ${i}`, total_price: 100 });
choose('largo.json', { schema_version: 2, bookings: [booking(0), { ...booking(1), guest_name: 'x'.repeat(70000) }] });
const refused = (await toast('es demasiado largo')).textContent;
choose('datos.json', { schema_version: 2, bookings: Array.from({ length: 3000 }, (_, i) => booking(i)) });
const done = (await toast('Restauración completada')).textContent;
const [{ c }] = await store.query('SELECT COUNT(*) AS c FROM bookings');
return { refused, done, bookings: c, warnings: warnings.filter((w) => w.includes('[Import]')) };
