import { beforeAll, describe, expect, it } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore, seedLargeProject } from '../store/test-helpers';
import { buildDataOnlyExport, buildDataOnlyExportParts, importDataOnly } from './json-exchange';

// The data export written table by table and the import bound per row, on a season's project:
// the same text as the whole-object export, and the same rows back.
const NOW = new Date('2026-02-25T06:30:39.841Z');
let store: SQLiteStore;
beforeAll(async () => {
  store = await openStore('p1');
  await seedLargeProject(store);
  await store.executeWithParams(
    "INSERT INTO calendar_events (id, connection_id, external_uid, start_date, end_date, status, summary) VALUES ('e1', 'manual', 'u1', '2026-01-01', '2026-01-02', 'confirmed', ?)",
    ['Línea 1\nLínea "2"'],
  );
}, 120_000);

const exportText = async (s: SQLiteStore) => new Blob(await buildDataOnlyExportParts(s, NOW)).text();

const tables = ['bookings', 'calendar_events', 'accounting_movements', 'travelers'];
const rowsOf = async (s: SQLiteStore) => {
  const out: Record<string, unknown[]> = {};
  for (const t of tables) out[t] = await s.query(`SELECT * FROM ${t} ORDER BY id`);
  return out;
};

describe('data exchange of a 20,000-booking project', () => {
  it('writes the text the whole-object export writes, and reads back every row', async () => {
    const text = await exportText(store);
    expect(text).toBe(JSON.stringify(await buildDataOnlyExport(store, NOW), null, 2));

    const copy = await openStore('p1');
    const result = await importDataOnly(copy, text);
    expect(result).toMatchObject({ success: true, errors: {} });
    expect(result.counts?.bookings).toBe(20_000);
    // Rows stamped with another project's id land in the importing project's scope.
    const inScope = Object.fromEntries(
      Object.entries(await rowsOf(store)).map(([t, rows]) => [
        t,
        rows.map((r) => {
          const row = r as Record<string, unknown>;
          return row.project_id == null ? row : { ...row, project_id: 'p1' };
        }),
      ]),
    );
    expect(await rowsOf(copy)).toEqual(inScope);
  }, 300_000);

  it('a row the table refuses rolls the whole import back', async () => {
    const copy = await openStore('p1');
    await copy.executeWithParams("INSERT INTO travelers (id, nombre) VALUES ('keep', 'Ana')");
    const file = JSON.parse(await exportText(store)) as Record<string, unknown[]>;
    file.travelers = [{ id: 't1' }, { id: 't1' }];
    const result = await importDataOnly(copy, JSON.stringify(file));
    expect(result.success).toBe(false);
    expect((await copy.query('SELECT id FROM travelers')).map((r) => r.id)).toEqual(['keep']);
    expect(await copy.query('SELECT COUNT(*) AS c FROM bookings')).toEqual([{ c: 0 }]);
  }, 300_000);
});
