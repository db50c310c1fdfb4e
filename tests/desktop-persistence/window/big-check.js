// A new start over the 50 MB workspace: it opens, every booking is whole, and it saves again.
@PRELUDE@
if ((await layoutOrError(180000)) === 'error') return { error: errorText() };
const pm = await projectManager();
const store = pm.getStore();
const [totals] = await store.query(
  "SELECT COUNT(*) AS n, SUM(LENGTH(raw_description)) AS chars FROM bookings WHERE id LIKE 'relleno-%'",
);
const wrong = [];
for (const i of [0, 1, 9999, 19999]) {
  const [row] = await store.query('SELECT raw_description AS d FROM bookings WHERE id = ?', [`relleno-${i}`]);
  if (!row || row.d !== filler(i)) wrong.push(i);
}
let expectedChars = 0;
for (let i = 0; i < 20000; i++) expectedChars += filler(i).length;
await pm.saveProject();
return { count: totals.n, chars: totals.chars, expectedChars, wrong };
