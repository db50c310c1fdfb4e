/* Prints figures; asserts nothing about speed. */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, vi } from 'vitest';
import { buildDataOnlyExport, buildDataOnlyExportParts, importDataOnly } from '../web/project/test-helpers';
import { SQLiteStore } from '../web/store';
import { seedLargeProject } from '../web/store/test-helpers';

// The JSON data export and import of a project of about 50 MB, against the sqlite3 command
// line's .dump and .read of the same database, in the same run (median of 3 each).
// Alone: npx vitest run --config bench/vitest.bench.config.ts bench/json-exchange.bench-run.ts
const line = (text: string) => process.stdout.write(`exchange ${text}\n`);
const RUNS = 3;
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

async function timedRuns(work: () => Promise<unknown> | unknown): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t = performance.now();
    await work();
    times.push(performance.now() - t);
  }
  return median(times);
}

test('JSON data export and import against sqlite3 .dump and .read', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await seedLargeProject(store, { apartments: 50, bookings: 60_000 });
  await store.transaction((tx) => {
    for (let m = 0; m < 150_000; m++)
      tx.executeRepeated(
        "INSERT INTO accounting_movements (id, date, type, category, concept, apartment_id, amount_gross, amount_net, reservation_id, created_at, updated_at) VALUES (?, '2026-01-01', 'income', 'Alquiler', ?, ?, 200, 200, ?, ?, ?)",
        [`m${m}`, `Huésped ${m} — estancia`, `a${m % 50}`, `b${m % 60_000}`, m, m],
      );
  });
  const bytes = await store.export();
  const dir = mkdtempSync(join(tmpdir(), 'exchange-bench-'));
  try {
    const dbPath = join(dir, 'project.sqlite');
    const dumpPath = join(dir, 'dump.sql');
    writeFileSync(dbPath, bytes);
    const dump = await timedRuns(() => execFileSync('sqlite3', [dbPath, `.output ${dumpPath}`, '.dump']));
    const read = await timedRuns(() => {
      rmSync(join(dir, 'copy.sqlite'), { force: true });
      execFileSync('sqlite3', [join(dir, 'copy.sqlite'), `.read ${dumpPath}`]);
    });
    line(
      `database ${(bytes.length / 1048576).toFixed(1)} MB; sqlite3 .dump ${dump.toFixed(0)} ms (${(statSync(dumpPath).size / 1048576).toFixed(0)} MB), .read ${read.toFixed(0)} ms`,
    );

    const exportMs = await timedRuns(async () => new Blob(await buildDataOnlyExportParts(store)).size);
    // the whole object at once, as the export was first written (one run: it is slow)
    const t = performance.now();
    void new Blob([JSON.stringify(await buildDataOnlyExport(store), null, 2)]).size;
    const whole = performance.now() - t;
    const text = await new Blob(await buildDataOnlyExportParts(store)).text();
    line(
      `JSON data export, row by row into UTF-8 parts: ${exportMs.toFixed(0)} ms = ${(exportMs / dump).toFixed(2)}× .dump (goal ≤ 2), ${(new Blob([text]).size / 1048576).toFixed(0)} MB against .dump's ${(statSync(dumpPath).size / 1048576).toFixed(0)} MB; the whole object at once: ${whole.toFixed(0)} ms = ${(whole / dump).toFixed(2)}×`,
    );
    const importMs = await timedRuns(async () => {
      const copy = new SQLiteStore();
      await copy.init({ projectId: 'bench' });
      const result = await importDataOnly(copy, text);
      if (!result.success) throw new Error(JSON.stringify(result.errors));
      await copy.close();
    });
    line(
      `JSON data import (${(text.length / 1048576).toFixed(0)} MB of text): ${importMs.toFixed(0)} ms = ${(importMs / read).toFixed(2)}× .read (goal ≤ 2)`,
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await store.close();
  }
}, 1_800_000);
