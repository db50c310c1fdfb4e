/* global window */
// A backup whose database.sqlite inflates from about 1 MB to 1 GiB (its true size declared),
// beside the backup of a real 8 MB database: the host's restore_backup (seconds, peak RSS) and
// the browser's restore through the backup vault (seconds, the renderer's peak RSS), with what
// each says. Prints figures only. Alone: bash bench/inflating_backup.sh
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { constants, crc32, deflateRawSync } from 'node:zlib';
import { zipSync } from 'fflate';
import initSqlJs from 'sql.js';
import { mb, peakRss, probedBrowser, rendererPids, resetPeakRss } from './large-project.mjs';

const MIB = 1 << 20;
const work = mkdtempSync(join(tmpdir(), 'vn-bench-inflate-'));

/** One deflated entry declaring `size`, in a ZIP of its own. */
function zipOf(name, data, size, crc) {
  const nameBytes = Buffer.from(name);
  const header = (central) => {
    const b = Buffer.alloc(central ? 46 : 30);
    b.writeUInt32LE(central ? 0x02014b50 : 0x04034b50, 0);
    const o = central ? 6 : 4;
    if (central) b.writeUInt16LE(20, 4);
    b.writeUInt16LE(20, o);
    b.writeUInt16LE(8, o + 4);
    b.writeUInt32LE(crc, o + 10);
    b.writeUInt32LE(data.length, o + 14);
    b.writeUInt32LE(size, o + 18);
    b.writeUInt16LE(nameBytes.length, o + 22);
    return b;
  };
  const local = Buffer.concat([header(false), nameBytes, data]);
  const central = Buffer.concat([header(true), nameBytes]);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(central.length, 12);
  end.writeUInt32LE(local.length, 16);
  return Buffer.concat([local, central, end]);
}

/** 1 GiB: a SQLite header and zeros, deflated as 1,024 copies of one flushed 1 MiB block. */
function inflatingBackup() {
  const first = Buffer.alloc(MIB);
  first.write('SQLite format 3\0', 'latin1');
  const zeros = Buffer.alloc(MIB);
  const flushed = (b) => deflateRawSync(b, { level: 9, finishFlush: constants.Z_FULL_FLUSH });
  const zerosBlock = flushed(zeros);
  const parts = [flushed(first)];
  let crc = crc32(first);
  for (let i = 1; i < 1024; i++) {
    parts.push(zerosBlock);
    crc = crc32(zeros, crc);
  }
  parts.push(Buffer.from([0x03, 0x00]));
  return zipOf('database.sqlite', Buffer.concat(parts), 1024 * MIB, crc >>> 0);
}

/** About `megabytes` MB of rows with text as varied as a real project's. */
async function realDatabase(megabytes) {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.run('CREATE TABLE notes (id INTEGER PRIMARY KEY, guest TEXT, body TEXT)');
  const words = 'casa playa reserva llegada salida limpieza huésped pago fianza noche vistas terraza'.split(
    ' ',
  );
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0);
  db.run('BEGIN');
  const stmt = db.prepare('INSERT INTO notes (guest, body) VALUES (?, ?)');
  for (let size = 0; size < megabytes * MIB;) {
    const body = Array.from({ length: 60 }, () => `${words[next() % words.length]}${next() % 1000}`).join(
      ' ',
    );
    stmt.run([`Huésped ${next()}`, body]);
    size += body.length + 24;
  }
  stmt.free();
  db.run('COMMIT');
  const bytes = db.export();
  db.close();
  return bytes;
}

const bomb = inflatingBackup();
const real = Buffer.from(zipSync({ 'database.sqlite': await realDatabase(8) }, { level: 6 }));
const backups = [
  ['inflates to 1 GiB', 'inflating.zip', bomb],
  ['a real 8 MB database', 'real.zip', real],
];

// The host: restore_backup through varnelo-cmd, timed with its peak RSS.
const cmd = join(process.env.VARNELO_BUILD_DIR ?? 'build', 'varnelo-cmd');
const ws = join(work, 'ws');
mkdirSync(ws);
const call = (request) =>
  execFileSync('sh', ['-c', `/usr/bin/time -f "TIME %e %M" "${cmd}" 2>&1`], {
    input: JSON.stringify(request),
    encoding: 'utf8',
    maxBuffer: 1 << 30,
  });
call({ cmd: 'setup_workspace', args: { path: ws } });
writeFileSync(
  join(ws, 'database.sqlite'),
  Buffer.concat([Buffer.from('SQLite format 3\0'), Buffer.alloc(4096)]),
);
console.log('restore of a backup ZIP            ZIP MB    time s   peak RSS MB   answer');
const host = {};
for (const [label, name, zip] of backups) {
  writeFileSync(join(ws, 'backups', name), zip);
  const out = call({ cmd: 'restore_backup', args: { path: ws, backupName: name } });
  const [, sec, kb] = /TIME ([\d.]+) (\d+)/.exec(out);
  const answer = /"ok":\s*false/.test(out)
    ? (/"error":\s*"([^"]{0,70})/.exec(out)?.[1] ?? 'refused')
    : 'restored';
  host[name] = Number(sec);
  console.log(
    `  host, ${label.padEnd(26)} ${mb(zip.length).padStart(6)} ${Number(sec).toFixed(2).padStart(8)} ${(kb / 1024).toFixed(1).padStart(13)}   ${answer}`,
  );
}

// The browser: the backup vault's restore of the same files.
const { server, browser } = await probedBrowser();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByText('Nuevo Proyecto', { exact: true }).click();
  await page.locator('aside').first().waitFor({ timeout: 30_000 });
  const web = {};
  for (const [label, name, zip] of backups) {
    const file = join(work, name);
    writeFileSync(file, zip);
    await page.goto(`${server.url}#/backup`);
    const log = page.getByTestId('vault-log');
    const renderers = rendererPids();
    resetPeakRss(renderers);
    const t = performance.now();
    await page.getByTestId('vault-restore-input').setInputFiles(file);
    await log
      .getByText(/Restauración completada con éxito\.|ERROR/)
      .first()
      .waitFor({ timeout: 1_800_000 });
    const sec = (performance.now() - t) / 1000;
    const shown = (await log.textContent()) ?? '';
    const answer = shown.includes('ERROR') ? (/ERROR: (.{0,70})/.exec(shown)?.[1] ?? 'refused') : 'restored';
    web[name] = sec;
    console.log(
      `  Chromium, ${label.padEnd(22)} ${mb(zip.length).padStart(6)} ${sec.toFixed(2).padStart(8)} ${mb(peakRss(renderers)).padStart(13)}   ${answer}`,
    );
    if (!shown.includes('ERROR'))
      await page.waitForFunction(() => window.location.hash === '#/', null, { timeout: 30_000 });
  }
  const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
  console.log(
    `  refusal time / real restore time: host ${ratio(host['inflating.zip'], host['real.zip'])}, Chromium ${ratio(web['inflating.zip'], web['real.zip'])}`,
  );
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
