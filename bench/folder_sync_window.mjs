// The WebDAV sync of a large project folder in the window, as the sync tab runs it against
// lighttpd on 127.0.0.1: one window uploads the project (the database of BENCH_DAV_MB MiB
// goes to the host in Base64 pieces), a second installation of the same project downloads it
// (the reply comes back in pieces and is decoded a slice at a time); each with its time and
// the longest a 5 ms timer of the page waited meanwhile. Figures only, nothing is asserted.
//   node bench/folder_sync_window.mjs <build-dir>   (under an X display; BENCH_RUNS)
import fs from 'node:fs';
import path from 'node:path';
import initSqlJs from 'sql.js';
import { startLighttpd } from '../tests/webdav/dav-server.mjs';
import { startControl, windowDevice } from '../tests/webdav/devices.mjs';

const [buildDir] = process.argv.slice(2);
const MB = Number(process.env.BENCH_DAV_MB ?? 70);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const PASS = 'clave-ñ€';

/** The project's database grown to about `mb` MiB with bookings of long descriptions. */
async function grown(dbBase64, mb) {
  const SQL = await initSqlJs();
  const db = new SQL.Database(Buffer.from(dbBase64, 'base64'));
  const note = 'Descripción de la reserva con notas del huésped. '.repeat(40);
  const insert = db.prepare(
    "INSERT INTO bookings (id, check_in, check_out, status, guest_name, raw_description) VALUES (?, '2025-07-01', '2025-07-08', 'confirmed', ?, ?)",
  );
  const size = () =>
    db.exec('PRAGMA page_count')[0].values[0][0] * db.exec('PRAGMA page_size')[0].values[0][0];
  db.run('BEGIN');
  for (let i = 0; size() < mb * 1048576;)
    for (const end = i + 100; i < end; i++) insert.run([`banco-${i}`, `Huésped ${i}`, `${i} ${note}`]);
  db.run('COMMIT');
  insert.free();
  const bytes = db.export();
  db.close();
  return Buffer.from(bytes).toString('base64');
}

const dav = await startLighttpd({ users: [{ user: 'demo', pass: PASS }] });
const control = await startControl();
const figures = { up: [], down: [] };
try {
  const first = windowDevice({ buildDir, control, kind: 'folder', label: 'seed' });
  await first.launch();
  const seed = await first.seed();
  await first.dispose();
  const large = { ...seed, dbBase64: await grown(seed.dbBase64, MB) };
  for (let i = 0; i < RUNS; i++) {
    fs.rmSync(path.join(dav.root, 'VarneloSync'), { recursive: true, force: true });
    const up = windowDevice({ buildDir, control, kind: 'folder', label: 'up' });
    const down = windowDevice({ buildDir, control, kind: 'folder', label: 'down' });
    try {
      await up.launch(large);
      await up.account(dav.url, 'demo', PASS);
      const sent = await up.press('Subir a la Nube');
      await down.launch(seed);
      await down.account(dav.url, 'demo', PASS);
      const got = await down.press('Descargar de Nube');
      figures.up.push(sent);
      figures.down.push(got);
      const rows = (await down.step('guests')).names;
      if (
        !sent.toasts.some((t) => t.startsWith('Subida completada')) ||
        !got.toasts.some((t) => t.startsWith('Sincronización completada'))
      )
        console.log(`  run ${i + 1}: ${JSON.stringify([sent.toasts, got.toasts, rows.length])}`);
    } finally {
      await up.dispose();
      await down.dispose();
    }
  }
} finally {
  await control.close();
  await dav.stop();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
console.log(
  `WebDAV sync of a project folder of about ${MB} MiB in the window (median of ${RUNS}; longest wait goal ≤ 200)`,
);
for (const [label, xs] of [
  ['upload from the sync tab', figures.up],
  ['download on a second installation', figures.down],
])
  console.log(
    `  ${label.padEnd(36)} ${String(Math.round(median(xs.map((f) => f.ms)))).padStart(6)} ms   longest wait ${Math.round(median(xs.map((f) => f.longest)))} ms ` +
      `(runs ${xs.map((f) => Math.round(f.ms)).join(', ')} ms; waits ${xs.map((f) => Math.round(f.longest)).join(', ')})`,
  );
process.exit(0);
