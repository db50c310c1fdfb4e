/* global window */
// Shared by the browser benches that load a large project: a SQLite file of a given size, and
// a browser whose pages probe the JS heap's peak.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import initSqlJs from 'sql.js';
import { launch, serve } from '../tests/e2e/browser.mjs';

/** A SQLite database of about `megabytes` MB: one table of 64 kB blobs, each a little different. */
export async function makeDatabase(megabytes) {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.run('CREATE TABLE filler (id INTEGER PRIMARY KEY, payload BLOB)');
  const chunk = 64 * 1024;
  const rows = Math.ceil((megabytes * 1024 * 1024) / chunk);
  db.run('BEGIN');
  const stmt = db.prepare('INSERT INTO filler (payload) VALUES (?)');
  for (let i = 0; i < rows; i++) {
    const blob = new Uint8Array(chunk);
    for (let j = 0; j < chunk; j += 4096) blob[j] = (i * 31 + j) & 0xff;
    stmt.run([blob]);
  }
  stmt.free();
  db.run('COMMIT');
  const bytes = db.export();
  db.close();
  return bytes;
}

/** Writes such a database as `project.sqlite` in `dir`; its bytes and its path. */
export async function writeLargeProject(dir, megabytes) {
  const bytes = await makeDatabase(megabytes);
  const sqlitePath = join(dir, 'project.sqlite');
  writeFileSync(sqlitePath, bytes);
  return { bytes, sqlitePath };
}

/** An init script: keeps the highest JS heap use seen in `window.__heapPeak`. */
export const HEAP_PROBE = () => {
  window.__heapPeak = 0;
  setInterval(() => {
    const used = performance.memory?.usedJSHeapSize ?? 0;
    if (used > window.__heapPeak) window.__heapPeak = used;
  }, 20);
};

/** Bytes as MB with one decimal. */
export const mb = (n) => (n / 1048576).toFixed(1);

/** The built app served, and a Chromium whose pages probe the heap and open no other windows. */
export async function probedBrowser() {
  const server = await serve();
  const browser = await launch();
  await browser.context.addInitScript(HEAP_PROBE);
  await browser.context.addInitScript(() => {
    window.open = () => null;
  });
  return { server, browser };
}

/** Ids of this process's Chromium renderers (the processes a page runs in). */
export function rendererPids() {
  const parentOf = (pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      return 0;
    }
  };
  const ours = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 8; p = parentOf(p), hops++)
      if (p === process.pid) return true;
    return false;
  };
  return readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer') && ours(pid);
      } catch {
        return false;
      }
    });
}

/** Starts the peak resident memory of `pids` afresh (root may reset it; others read it from start). */
export function resetPeakRss(pids) {
  for (const pid of pids) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // not allowed: the peak then counts from the process's start
    }
  }
}

/** The highest peak resident memory (bytes) among `pids` since their last reset; `now`: the current one. */
export function peakRss(pids, now = false) {
  const field = now ? /VmRSS:\s+(\d+)/ : /VmHWM:\s+(\d+)/;
  let peak = 0;
  for (const pid of pids) {
    try {
      const kb = Number(field.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
      peak = Math.max(peak, kb * 1024);
    } catch {
      // ended meanwhile
    }
  }
  return peak;
}
