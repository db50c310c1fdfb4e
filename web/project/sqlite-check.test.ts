// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import { tableDef } from '../store';
import { bytesFromSql } from '../store/test-helpers';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { checkImportedSqlite, NOT_A_PROJECT } from './sqlite-check';
import { writeStoredZip } from './zip';

// A recursive view with every column of bookings, so that the open gets as far as reading it.
// Unbounded it never ends; bounded here so that a regression fails the run instead of wedging it.
const recursiveBookings = () => {
  const columns = tableDef('bookings').columns.map((c, i) => (i === 0 ? 'x AS id' : `NULL AS ${c.name}`));
  return `CREATE VIEW bookings AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 20000000) SELECT ${columns.join(', ')} FROM r`;
};

// Databases that pass the header and integrity checks but put something else where the
// schema has a table.
const HOSTILE: Array<[label: string, sql: string, cause: string]> = [
  ['a recursive view as bookings', recursiveBookings(), '«bookings» no es una tabla'],
  [
    'a plain view as accounting_movements (restored, then nothing could be written)',
    'CREATE TABLE m(id TEXT); CREATE VIEW accounting_movements AS SELECT * FROM m',
    '«accounting_movements» no es una tabla',
  ],
  ['a view named in other case', 'CREATE VIEW Properties AS SELECT 1 AS id', '«Properties» no es una tabla'],
  ['an index in place of a table', 'CREATE TABLE t(x); CREATE INDEX fees ON t(x)', '«fees» no es una tabla'],
  ['a virtual table', 'CREATE VIRTUAL TABLE apartments USING fts4(name)', '«apartments» no es una tabla'],
];

const asFile = (bytes: Uint8Array, name: string) => ({ name, arrayBuffer: async () => bytes.slice().buffer });

let pm: ProjectManager;
beforeEach(async () => {
  localStorage.clear();
  pm = new ProjectManager({ persistence: new ProjectPersistence(new IDBFactory()), isDesktop: () => false });
  await pm.createBlankProject();
});

describe('imported databases whose schema tables are not tables', () => {
  it.each(HOSTILE)('%s is refused by a restore and by an import', async (_label, sql, cause) => {
    const db = await bytesFromSql(sql);
    const before = pm.getCurrentProjectId();
    await expect(
      pm.importFullBackupZip(asFile(writeStoredZip([['database.sqlite', db]]), 'b.varnelo')),
    ).rejects.toThrow(NOT_A_PROJECT + cause);
    await expect(pm.importProjectFromFile(asFile(db, 'casa.sqlite'))).rejects.toThrow(NOT_A_PROJECT + cause);
    expect(pm.getCurrentProjectId()).toBe(before);
    expect(await pm.getStore().query('SELECT id FROM properties')).toEqual([{ id: 'prop_default' }]);
  });

  it('drops foreign views and their triggers; the project opens and takes writes', async () => {
    const db = await bytesFromSql(`
      CREATE TABLE bookings(id TEXT PRIMARY KEY, status TEXT);
      INSERT INTO bookings VALUES ('bk_1', 'confirmed');
      CREATE VIEW loop AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT * FROM r;
      CREATE VIEW "odd""view" AS SELECT * FROM bookings;
      CREATE TRIGGER over_view INSTEAD OF INSERT ON "odd""view" BEGIN SELECT COUNT(*) FROM loop; END;`);
    const checked = await checkImportedSqlite(db);
    await pm.importFullBackupZip(asFile(writeStoredZip([['database.sqlite', checked]]), 'b.varnelo'));
    const store = pm.getStore();
    expect(await store.query("SELECT name FROM sqlite_master WHERE type IN ('view', 'trigger')")).toEqual([]);
    await store.executeWithParams("UPDATE bookings SET status = 'cancelled' WHERE id = 'bk_1'");
    expect(await store.query('SELECT status FROM bookings')).toEqual([{ status: 'cancelled' }]);
  });
});
