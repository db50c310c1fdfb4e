/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { SyncEngine, connectOnlineState } from '../web/channels';
import { demoGenerator, seededRandom } from '../web/project/test-helpers';
import { QaBench, runScan } from '../web/settings';
import { SQLiteStore } from '../web/store';

/** The engine bound to the bench's scratch store, as the shell wires it for the page. */
const scratchSyncEngine = (store: () => SQLiteStore) =>
  new SyncEngine({
    project: () => ({
      store,
      isProjectLoaded: () => true,
      currentMode: () => 'real',
      currentProjectId: () => store().getProjectScopeId(),
      saveProject: async () => {},
    }),
  });

const line = (text: string) => process.stdout.write(`devtools ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);
const mb = (n: number) => (n / 1048576).toFixed(1);
const DAY = 86_400_000;
const day = (offset: number) => new Date(Date.now() + offset * DAY).toISOString().slice(0, 10);

async function timed<T>(work: () => Promise<T>): Promise<[T, number]> {
  const t = performance.now();
  const result = await work();
  return [result, performance.now() - t];
}

/** 20,000 bookings, 50,000 movements, 5,000 travellers, and media filling the file to ~`sizeMb`. */
async function bigProject(sizeMb: number): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  await store.transaction((tx) => {
    tx.executeWithParams("INSERT INTO properties (id, name) VALUES ('bench-p', 'Complejo')");
    for (let a = 0; a < 50; a++)
      tx.executeWithParams("INSERT INTO apartments (id, property_id, name) VALUES (?, 'bench-p', ?)", [
        `a${a}`,
        `Apto ${a}`,
      ]);
    for (let t = 0; t < 5_000; t++)
      tx.executeWithParams(
        'INSERT INTO travelers (id, nombre, apellidos, nacionalidad) VALUES (?, ?, ?, ?)',
        [`t${t}`, `Nombre${t}`, `Apellido${t}`, t % 3 ? 'ES' : 'FR'],
      );
    for (let b = 0; b < 20_000; b++) {
      const s = (b % 700) - 365;
      tx.executeWithParams(
        'INSERT INTO bookings (id, property_id, apartment_id, traveler_id, check_in, check_out, status, total_price, guests, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          `b${b}`,
          'bench-p',
          `a${b % 50}`,
          `t${b % 5_000}`,
          day(s),
          day(s + 3),
          'confirmed',
          300,
          2,
          'Directo',
        ],
      );
    }
    for (let m = 0; m < 50_000; m++)
      tx.executeWithParams(
        'INSERT INTO accounting_movements (id, date, type, category, concept, apartment_id, amount_gross, amount_net, payment_method, accounting_bucket) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          `m${m}`,
          day(-(m % 365)),
          'income',
          'Alojamiento',
          'Reserva',
          `a${m % 50}`,
          100,
          85,
          'Transferencia',
          'A',
        ],
      );
  });
  const filler = 'x'.repeat(256 * 1024);
  let size = (await store.export()).length;
  for (let i = 0; size < sizeMb * 1048576; i++) {
    await store.executeWithParams('INSERT INTO media_assets (id, filename, data_base64) VALUES (?, ?, ?)', [
      `media${i}`,
      `f${i}.jpg`,
      filler,
    ]);
    if (i % 20 === 19) size = (await store.export()).length;
  }
  return store;
}

test('devtools figures', async () => {
  connectOnlineState(() => true);
  const store = await bigProject(50);
  const bytes = await store.export();
  line(`project: 20000 bookings, 50000 movements, ${mb(bytes.length)} MB`);

  const manager = {
    getStore: () => store,
    getActivePropertyId: () => 'bench-p',
    currentProjectId: 'bench',
    storageMode: 'indexeddb',
    fileSaveState: 'idle',
    lastSyncedAt: null,
    isSavingToFile: false,
  };
  const scans: number[] = [];
  for (let i = 0; i < 3; i++) scans.push((await timed(() => runScan(manager)))[1]);
  line(`diagnostics scan: ${scans.map((t) => t.toFixed(0)).join(' / ')} ms; peak rss ${peak()} MB`);

  const [exported, exportMs] = await timed(() => store.exportDataOnly());
  const json = JSON.stringify(exported);
  line(`data export: ${exportMs.toFixed(0)} ms, ${mb(json.length)} MB of JSON; peak rss ${peak()} MB`);

  const target = new SQLiteStore();
  await target.init({ projectId: 'bench' });
  const [result, importMs] = await timed(() =>
    target.importDataOnly(JSON.parse(json) as Record<string, unknown>),
  );
  line(
    `data import into an empty project: ${importMs.toFixed(0)} ms (${(importMs / exportMs).toFixed(1)}x the export); success ${result.success}`,
  );
  const [, reimportMs] = await timed(() => store.importDataOnly(JSON.parse(json) as Record<string, unknown>));
  line(`data import into its own project: ${reimportMs.toFixed(0)} ms; peak rss ${peak()} MB`);
  await target.close();

  const merged = new SQLiteStore();
  await merged.init({ projectId: 'bench' });
  const [, mergeMs] = await timed(() => merged.merge(bytes));
  line(`merge of the ${mb(bytes.length)} MB project: ${mergeMs.toFixed(0)} ms; peak rss ${peak()} MB`);
  await merged.close();
  await store.close();

  const demos: number[] = [];
  for (let seed = 1; seed <= 3; seed++) {
    const demo = new SQLiteStore();
    await demo.init({ projectId: 'demo_project' });
    demos.push((await timed(() => demoGenerator(demo, undefined, seededRandom(seed))))[1]);
    await demo.close();
  }
  line(`demo generation: ${demos.map((t) => t.toFixed(0)).join(' / ')} ms`);

  const lines: string[] = [];
  const bench = new QaBench(scratchSyncEngine, (l) => lines.push(l.text));
  await bench.open();
  await bench.setup();
  await bench.testPriority();
  const sync = await bench.testStress();
  await bench.close();
  line(
    `stress run sync (Node): ${sync?.toFixed(0)} ms = ${((sync ?? 0) / 2000).toFixed(2)} of the 2000 ms threshold`,
  );
});
