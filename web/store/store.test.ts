import initSqlJs, { type SqlJsStatic } from 'sql.js';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { setSqlEngineLoader } from './engine';
import { onDataChanged } from './signals';
import { SQLiteStore } from './store';
import { bytesFromSql, layoutOf, openStore, seedLargeProject } from './test-helpers';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('lifecycle', () => {
  test('waitForReady on a store that never opened answers false after ten waits', async () => {
    vi.useFakeTimers();
    const store = new SQLiteStore();
    const answer = store.waitForReady();
    await vi.advanceTimersByTimeAsync(1000);
    await expect(answer).resolves.toBe(false);
  });

  test('init on an open store opens nothing; close makes reads fail; ensureInitialized does not reopen', async () => {
    const store = await openStore();
    await store.execute("INSERT INTO properties (id) VALUES ('x')");
    await store.init();
    expect(await store.query('SELECT id FROM properties')).toEqual([{ id: 'x' }]);
    await store.close();
    expect(store.isReady()).toBe(false);
    await expect(store.query('SELECT 1')).rejects.toThrow('DB not ready/closed');
    await expect(store.execute('SELECT 1')).rejects.toThrow('DB not ready/closed');
    await expect(store.export()).rejects.toThrow('DB closed');
    await store.ensureInitialized();
    expect(store.isReady()).toBe(false);
  });

  test('a new database holds schema version 2 and every schema flag', async () => {
    const store = await openStore();
    expect(await store.query("SELECT value FROM settings WHERE key = 'schema_version'")).toEqual([
      { value: '2' },
    ]);
    expect(Object.values(store.schemaFlags).every(Boolean)).toBe(true);
  });

  test('export gives SQLite bytes and keeps foreign keys enforced afterwards', async () => {
    const store = await openStore();
    await store.execute(
      "INSERT INTO apartments (id) VALUES ('a'); INSERT INTO channel_connections (id, apartment_id) VALUES ('c', 'a')",
    );
    const bytes = await store.export();
    expect(new TextDecoder().decode(bytes.slice(0, 15))).toBe('SQLite format 3');
    await store.execute("DELETE FROM apartments WHERE id = 'a'");
    expect(await store.query('SELECT id FROM channel_connections')).toEqual([]);
  });
});

describe('primitives', () => {
  test.each([
    [
      'many rows, by a bound value',
      'SELECT id, name, id || name AS both FROM t WHERE id > ? ORDER BY name',
      [10],
    ],
    ['a repeated name: the later column wins', 'SELECT id AS x, name AS x, NULL AS y FROM t LIMIT 3', []],
    ['bytes and nulls', "SELECT X'00ff10' AS b, NULL AS n, 1.5 AS f, 'ñ€😀' AS s", []],
    ['no row', 'SELECT id FROM t WHERE id < 0', []],
  ])('queryInTurns gives the rows query gives: %s', async (_name, sql, params) => {
    const store = await openStore();
    await store.transaction((tx) => {
      tx.execute('CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)');
      for (let i = 0; i < 3000; i++)
        tx.executeRepeated('INSERT INTO t (name) VALUES (?)', [`n${(i * 7919) % 3000}`]);
    });
    expect(await store.queryInTurns(sql, params)).toEqual(await store.query(sql, params));
  });

  test('a save in a later transaction is built again for the columns the table has by then', async () => {
    const store = await openStore();
    const save = (name: string) => store.transaction((tx) => tx.upsertRow('properties', { id: 'p', name }));
    await store.execute('ALTER TABLE properties DROP COLUMN color');
    await save('A');
    await store.execute('ALTER TABLE properties ADD COLUMN color TEXT');
    await store.execute("UPDATE properties SET color = 'red'");
    // a save resets the columns its record lacks: the one added since included
    await save('B');
    expect(await store.query('SELECT name, color FROM properties')).toEqual([{ name: 'B', color: null }]);
    // and a repeated statement compiled before sees the table as it is now
    const insert = 'INSERT INTO properties (id, name) VALUES (?, ?)';
    await store.transaction((tx) => tx.executeRepeated(insert, ['q', 'Q']));
    await store.execute("ALTER TABLE properties ADD COLUMN later TEXT DEFAULT 'x'");
    await store.transaction((tx) => tx.executeRepeated(insert, ['r', 'R']));
    expect(await store.query("SELECT id, later FROM properties WHERE id IN ('q', 'r') ORDER BY id")).toEqual([
      { id: 'q', later: 'x' },
      { id: 'r', later: 'x' },
    ]);
  });

  test('query returns the rows of the first statement that yields any', async () => {
    const store = await openStore();
    await store.execute("INSERT INTO properties (id, name) VALUES ('a', 'A'), ('b', 'B')");
    expect(await store.query("SELECT id FROM properties WHERE id = 'none'")).toEqual([]);
    expect(await store.query("UPDATE properties SET name = 'Z' WHERE id = 'none'")).toEqual([]);
    expect(
      await store.query(
        "SELECT id FROM properties WHERE id = 'none'; SELECT id, name FROM properties ORDER BY id",
      ),
    ).toEqual([
      { id: 'a', name: 'A' },
      { id: 'b', name: 'B' },
    ]);
    // Only statements with placeholders are bound.
    expect(await store.query("SELECT 'x' AS k; SELECT id FROM properties WHERE id = ?", ['b'])).toEqual([
      { k: 'x' },
    ]);
    expect(
      await store.query(
        "SELECT id FROM properties WHERE id = 'none'; SELECT id FROM properties WHERE id = ?",
        ['b'],
      ),
    ).toEqual([{ id: 'b' }]);
  });

  test('a save follows the table as it is now: columns dropped or brought back by a rollback', async () => {
    const store = await openStore();
    const domain = async () =>
      (await store.query("SELECT custom_domain AS d FROM websites WHERE id = 'w'"))[0]?.d;
    await store.upsertRow('websites', { id: 'w', name: 'Uno', custom_domain: 'uno.test' });
    await store
      .transaction((tx) => {
        tx.execute('ALTER TABLE websites RENAME COLUMN custom_domain TO old_domain');
        tx.upsertRow('websites', { id: 'w', name: 'Dos' }); // no column to reset any more
        throw new Error('undo');
      })
      .catch(() => {});
    expect(await domain()).toBe('uno.test');
    await store.upsertRow('websites', { id: 'w', name: 'Tres' }); // the column is back: reset
    expect(await domain()).toBeNull();

    await store.upsertRow('websites', { id: 'w', name: 'Cuatro', custom_domain: 'cuatro.test' });
    await store.execute('ALTER TABLE websites DROP COLUMN custom_domain');
    await store.upsertRow('websites', { id: 'w', name: 'Cinco' }); // the dropped column is not named
    expect(await store.query("SELECT name FROM websites WHERE id = 'w'")).toEqual([{ name: 'Cinco' }]);
  });

  test('saves repeated in one transaction keep each row as a single save would, across column sets and a layout change', async () => {
    const store = await openStore();
    const rows = () => store.query('SELECT id, name, custom_domain FROM websites ORDER BY id');
    await store.transaction((tx) => {
      tx.upsertRow('websites', { id: 'a', name: 'Uno', custom_domain: 'uno.test' });
      tx.upsertRow('websites', { id: 'b', name: 'Dos', custom_domain: 'dos.test' });
      tx.upsertRow('websites', { custom_domain: 'tres.test', id: 'c', name: 'Tres' }); // other order
      tx.upsertRow('websites', { id: 'a', name: 'Uno bis' }); // fewer columns: the domain resets
      expect(() => tx.upsertRow('websites', { id: 'b', nombre: 'x' })).toThrow(/Unknown column/);
    });
    expect(await rows()).toEqual([
      { id: 'a', name: 'Uno bis', custom_domain: null },
      { id: 'b', name: 'Dos', custom_domain: 'dos.test' },
      { id: 'c', name: 'Tres', custom_domain: 'tres.test' },
    ]);
    await store.transaction((tx) => {
      tx.upsertRow('websites', { id: 'b', name: 'Dos bis' });
      tx.execute('ALTER TABLE websites RENAME COLUMN custom_domain TO old_domain');
      tx.upsertRow('websites', { id: 'c', name: 'Tres bis' }); // the renamed column is not reset
    });
    expect(await store.query('SELECT id, name, old_domain FROM websites ORDER BY id')).toEqual([
      { id: 'a', name: 'Uno bis', old_domain: null },
      { id: 'b', name: 'Dos bis', old_domain: null },
      { id: 'c', name: 'Tres bis', old_domain: 'tres.test' },
    ]);
  });

  test('a replacing save leaves the row a replacing insert leaves, in place while its stable columns hold', async () => {
    const place = ['connection_id', 'start_date'];
    const steps: [string, Record<string, unknown>, readonly string[] | null][] = [
      [
        'new row',
        { id: 'e1', connection_id: 'c', start_date: '2026-01-01', summary: 'Ana', event_kind: 'BLOCK' },
        place,
      ],
      [
        'fewer columns: the rest back to defaults',
        { id: 'e1', connection_id: 'c', start_date: '2026-01-01', summary: 'Eva' },
        place,
      ],
      [
        'a stable column moves',
        { id: 'e1', connection_id: 'c', start_date: '2026-02-01', raw_data: 'x' },
        place,
      ],
      ['a stable column missing', { id: 'e1', connection_id: 'c', summary: 'Luz' }, place],
      ['known to be new', { id: 'e2', connection_id: 'c', start_date: '2026-03-01' }, null],
    ];
    const saved = await openStore();
    const replaced = await openStore();
    const row = async (store: SQLiteStore, id: string) =>
      (await store.query('SELECT rowid AS r, * FROM calendar_events WHERE id = ?', [id]))[0];
    await saved.executeWithParams("INSERT INTO calendar_events (id, connection_id) VALUES ('e0', 'c')");
    for (const [what, record, stable] of steps) {
      const before = await row(saved, String(record.id));
      await saved.transaction((tx) => tx.replaceRow('calendar_events', record, stable));
      const names = Object.keys(record);
      await replaced.executeWithParams(
        `INSERT OR REPLACE INTO calendar_events (${names.join(', ')}) VALUES (${names.map(() => '?').join(', ')})`,
        Object.values(record),
      );
      const { r, ...after } = (await row(saved, String(record.id)))!;
      const { r: _, ...expected } = (await row(replaced, String(record.id)))!;
      expect(after, what).toEqual(expected);
      const inPlace = !!before && place.every((c) => c in record && record[c] === before[c]);
      if (inPlace) expect(r, what).toBe(before.r);
    }
    expect(await row(saved, 'e1')).toMatchObject({ summary: 'Luz', start_date: null, event_kind: 'BOOKING' });
  });

  test('rows of a statement that names a column twice keep the first place and the later value', async () => {
    const store = await openStore();
    const rows = await store.query("SELECT 1 AS a, 2 AS b, 3 AS a UNION ALL SELECT 4, NULL, 'x'");
    expect(rows).toEqual([
      { a: 3, b: 2 },
      { a: 'x', b: null },
    ]);
    expect(rows.map((r) => Object.keys(r))).toEqual([
      ['a', 'b'],
      ['a', 'b'],
    ]);
  });

  test('execute runs every statement, executeWithParams only the first', async () => {
    const store = await openStore();
    await store.execute("INSERT INTO properties (id) VALUES ('a'); INSERT INTO properties (id) VALUES ('b')");
    await store.executeWithParams(
      "INSERT INTO properties (id) VALUES (?); INSERT INTO properties (id) VALUES ('d')",
      ['c'],
    );
    expect((await store.query('SELECT id FROM properties ORDER BY id')).map((r) => r.id)).toEqual([
      'a',
      'b',
      'c',
    ]);
  });

  test('parameters: undefined, booleans and bytes bind; objects are refused', async () => {
    const store = await openStore();
    await store.executeWithParams(
      'INSERT INTO media_assets (id, filename, size, width, data_base64) VALUES (?, ?, ?, ?, ?)',
      ['m', undefined, true, false, new Uint8Array([1, 2])],
    );
    expect(await store.query('SELECT filename, size, width, data_base64 FROM media_assets')).toEqual([
      { filename: null, size: 1, width: 0, data_base64: new Uint8Array([1, 2]) },
    ]);
    for (const bad of [{ a: 1 }, [1], new Date(), 10n]) {
      await expect(store.executeWithParams('INSERT INTO properties (id) VALUES (?)', [bad])).rejects.toThrow(
        /Unsupported SQL parameter/,
      );
      await expect(store.query('SELECT ? AS v', [bad])).rejects.toThrow(/Unsupported SQL parameter/);
    }
    expect(await store.query('SELECT COUNT(*) AS n FROM properties')).toEqual([{ n: 0 }]);
  });

  test('a failing write does not block the next; the failure reaches its caller', async () => {
    const store = await openStore();
    const bad = store.execute('INSERT INTO nowhere VALUES (1)');
    const good = store.execute("INSERT INTO properties (id) VALUES ('ok')");
    await expect(bad).rejects.toThrow(/no such table/);
    await good;
    expect(await store.query('SELECT id FROM properties')).toEqual([{ id: 'ok' }]);
  });

  test('transaction control outside transaction() is refused', async () => {
    const store = await openStore();
    await expect(store.execute('BEGIN TRANSACTION;')).rejects.toThrow(/transaction\(\)/);
  });

  test('hasColumn: names are checked, a missing table stays missing until the next open', async () => {
    const store = await openStore();
    await expect(store.hasColumn('bookings; DROP', 'id')).rejects.toThrow('Invalid table name');
    await expect(store.hasColumn('a b', 'id')).rejects.toThrow('Invalid table name');
    expect(await store.hasColumn('bookings', 'event_kind')).toBe(true);
    expect(await store.hasColumn('later', 'id')).toBe(false);
    await store.execute('CREATE TABLE later (id TEXT)');
    expect(await store.hasColumn('later', 'id')).toBe(false);
    await store.load(await store.export());
    expect(await store.hasColumn('later', 'id')).toBe(true);
  });

  test('the primitives never raise the data-changed signal', async () => {
    const store = await openStore();
    const seen = vi.fn();
    const off = onDataChanged(seen);
    await store.execute("INSERT INTO properties (id) VALUES ('a')");
    await store.executeWithParams('UPDATE properties SET name = ?', ['x']);
    await store.query('SELECT * FROM properties');
    off();
    expect(seen).not.toHaveBeenCalled();
  });
});

describe('write queue', () => {
  test('writes issued during a transaction wait for it and survive its rollback', async () => {
    const store = await openStore();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const tx = store.transaction(async (t) => {
      t.executeWithParams('INSERT INTO properties (id) VALUES (?)', ['in-tx']);
      await gate;
      throw new Error('abort');
    });
    await new Promise((r) => setTimeout(r, 0));
    const exported = store.export();
    const other = store.executeWithParams('INSERT INTO properties (id) VALUES (?)', ['other']);
    release();
    await expect(tx).rejects.toThrow('abort');
    await other;
    expect((await store.query('SELECT id FROM properties')).map((r) => r.id)).toEqual(['other']);
    const copy = new SQLiteStore();
    await copy.load(await exported);
    expect(await copy.query('SELECT id FROM properties')).toEqual([]);
  });

  test('a committed transaction may switch foreign keys off for its duration only', async () => {
    const store = await openStore();
    await store.transaction(
      (t) => {
        t.execute("INSERT INTO channel_connections (id, apartment_id) VALUES ('c', 'missing')");
      },
      { foreignKeys: false },
    );
    await expect(
      store.execute("INSERT INTO channel_connections (id, apartment_id) VALUES ('d', 'missing')"),
    ).rejects.toThrow(/FOREIGN KEY/);
  });

  test('a statement run again follows the foreign-key setting and the layout of each run', async () => {
    const store = await openStore();
    const insert = 'INSERT INTO channel_connections (id, apartment_id) VALUES (?, ?)';
    await expect(store.executeWithParams(insert, ['a', 'missing'])).rejects.toThrow(/FOREIGN KEY/);
    await store.transaction((t) => t.executeWithParams(insert, ['b', 'missing']), { foreignKeys: false });
    await expect(store.executeWithParams(insert, ['c', 'missing'])).rejects.toThrow(/FOREIGN KEY/);
    await store.executeWithParams(insert, ['b', 'missing']).catch(() => {}); // a failed run leaves it usable
    await store.execute("INSERT INTO properties (id, name) VALUES ('p', 'P')");
    await store.execute("INSERT INTO apartments (id, property_id, name) VALUES ('apt', 'p', 'A')");
    await store.executeWithParams(insert, ['d', 'apt']);

    const rename = 'UPDATE properties SET name = ? WHERE id = ?';
    await store.executeWithParams(rename, ['Q', 'p']);
    await store.execute('ALTER TABLE properties RENAME COLUMN name TO title');
    await expect(store.executeWithParams(rename, ['R', 'p'])).rejects.toThrow(/no such column: name/);
    expect(await store.query('SELECT id FROM channel_connections ORDER BY id')).toEqual([
      { id: 'b' },
      { id: 'd' },
    ]);
    expect(await store.query('SELECT title FROM properties')).toEqual([{ title: 'Q' }]);
  });

  test('every write that changed the database calls the dirty hook once it ran; reads, exports and writes that changed nothing do not', async () => {
    const store = await openStore();
    const calls: string[] = [];
    let label = '';
    store.setDirtyHook(() => calls.push(label));
    const steps: [string, () => Promise<unknown>][] = [
      ['query', () => store.query('SELECT 1')],
      ['export', () => store.export()],
      ['execute', () => store.execute("INSERT INTO properties (id) VALUES ('a')")],
      ['params', () => store.executeWithParams('INSERT INTO properties (id) VALUES (?)', ['b'])],
      ['upsert', () => store.upsertRow('properties', { id: 'c', name: 'C' })],
      ['transaction', () => store.transaction((t) => t.execute("INSERT INTO properties (id) VALUES ('d')"))],
      ['family', () => store.saveProperty({ id: 'e', name: 'E' })],
      ['settings', async () => store.saveSettings({ ...(await store.getSettings()), business_name: 'x' })],
      ['failed', () => store.execute('INSERT INTO no_such_table VALUES (1)').catch(() => undefined)],
      [
        'half failed',
        () =>
          store
            .execute("INSERT INTO properties (id) VALUES ('f'); INSERT INTO no_such_table VALUES (1)")
            .catch(() => undefined),
      ],
      ['schema in place', () => store.execute('CREATE TABLE IF NOT EXISTS properties (id TEXT PRIMARY KEY)')],
      ['no row matched', () => store.executeWithParams('DELETE FROM properties WHERE id = ?', ['nobody'])],
      ['new table', () => store.execute('CREATE TABLE IF NOT EXISTS scratch_notes (id TEXT)')],
    ];
    for (const [name, step] of steps) {
      label = name;
      await step();
    }
    expect(new Set(calls)).toEqual(
      new Set([
        'execute',
        'params',
        'upsert',
        'transaction',
        'family',
        'settings',
        'half failed',
        'new table',
      ]),
    );
  });

  test('writes apply in the order issued', async () => {
    const store = await openStore();
    const writes = Array.from({ length: 50 }, (_, i) =>
      store.executeWithParams(
        "INSERT INTO settings (key, value) VALUES ('k', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        [String(i)],
      ),
    );
    await Promise.all(writes);
    expect(await store.query("SELECT value FROM settings WHERE key = 'k'")).toEqual([{ value: '49' }]);
  });
});

describe('load', () => {
  test('failed loads keep the current database open and untouched', async () => {
    const store = await openStore();
    await store.execute("INSERT INTO properties (id) VALUES ('keep')");
    await expect(store.load(new TextEncoder().encode('not a database at all'))).rejects.toThrow();
    // Valid bytes whose upgrade fails half-way: the tolerant add of travelers.project_id.
    const broken = await bytesFromSql('CREATE VIRTUAL TABLE travelers USING fts4(id, nombre);');
    await expect(store.load(broken)).rejects.toThrow(/virtual tables may not be altered/);
    expect(store.isReady()).toBe(true);
    expect(await store.query('SELECT id FROM properties')).toEqual([{ id: 'keep' }]);
  });

  test('a seeded project opens with the same tables and rows, and keeps them through writes and reopens', async () => {
    const source = await openStore();
    await seedLargeProject(source, { apartments: 10, bookings: 3000 });
    // a row larger than a piece of the file image
    await source.executeWithParams('INSERT INTO media_assets (id, filename, data_base64) VALUES (?, ?, ?)', [
      'm1',
      'big.jpg',
      'x'.repeat(3 << 20),
    ]);
    const contents = async (store: SQLiteStore) => {
      const tables = await store.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
      const rows: Record<string, unknown[]> = {};
      for (const { name } of tables)
        rows[String(name)] = await store.query(`SELECT * FROM "${String(name)}" ORDER BY rowid`);
      return { layout: await layoutOf(store), rows };
    };
    const opened = new SQLiteStore();
    await opened.load(await source.export(), { projectId: 'p1' });
    expect(await contents(opened)).toEqual(await contents(source));
    expect(await opened.query('PRAGMA integrity_check')).toEqual([{ integrity_check: 'ok' }]);

    // writes that add pages and free others, then the same project opened again
    for (const store of [source, opened]) {
      await store.executeWithParams("UPDATE media_assets SET data_base64 = ? WHERE id = 'm1'", [
        'y'.repeat(5 << 20),
      ]);
      await store.execute("DELETE FROM bookings WHERE id LIKE 'b1%'");
    }
    const reopened = new SQLiteStore();
    await reopened.load(await opened.export(), { projectId: 'p1' });
    expect(await contents(reopened)).toEqual(await contents(source));
  });

  test.each([
    ['text', () => new TextEncoder().encode('not a database at all'), 'Invalid database: not SQLite bytes'],
    [
      "a database's header over bytes that are none",
      async () => {
        const bytes = new Uint8Array(8192).map((_, i) => (i * 37) & 0xff);
        bytes.set((await bytesFromSql('')).subarray(0, 16));
        return bytes;
      },
      'file is not a database',
    ],
    [
      'the first half of a database',
      async () => {
        const whole = await bytesFromSql('CREATE TABLE t (a); INSERT INTO t VALUES (randomblob(100000));');
        return whole.slice(0, whole.length >> 1);
      },
      'database disk image is malformed',
    ],
    [
      'a database whose upgrade fails half-way',
      () => bytesFromSql('CREATE VIRTUAL TABLE travelers USING fts4(id, nombre);'),
      'virtual tables may not be altered',
    ],
  ])(
    'a load of %s fails as it always did and leaves no database of its own open',
    async (_, bytes, error) => {
      // every database the engine opens, until it is closed
      const open = new Set<object>();
      setSqlEngineLoader(async () => {
        const SQL = await initSqlJs();
        class Counted extends SQL.Database {
          constructor(data?: ArrayLike<number> | Buffer | null) {
            super(data);
            open.add(this);
          }
          override close() {
            open.delete(this);
            super.close();
          }
        }
        return { ...SQL, Database: Counted } as SqlJsStatic;
      });
      try {
        const store = await openStore();
        await store.execute("INSERT INTO properties (id) VALUES ('keep')");
        expect(open.size).toBe(1);
        await expect(store.load(await bytes())).rejects.toThrow(error);
        expect(open.size).toBe(1);
        expect(store.isReady()).toBe(true);
        expect(await store.query('SELECT id FROM properties')).toEqual([{ id: 'keep' }]);
      } finally {
        setSqlEngineLoader(() => initSqlJs());
      }
    },
  );

  test('a successful load replaces the database and raises no stale reads', async () => {
    const store = await openStore();
    const other = await openStore();
    await other.execute("INSERT INTO properties (id) VALUES ('from-other')");
    await store.load(await other.export());
    expect(await store.query('SELECT id FROM properties')).toEqual([{ id: 'from-other' }]);
  });
});

describe('project scope', () => {
  test('follows the database, not the browser key', async () => {
    vi.stubGlobal('localStorage', { getItem: () => 'browser-project' });
    const blank = new SQLiteStore();
    await blank.init();
    expect(blank.getProjectScopeId()).toBeNull();

    const legacy = await bytesFromSql(`
      CREATE TABLE bookings (id TEXT PRIMARY KEY, project_id TEXT, check_in TEXT, check_out TEXT, status TEXT);
      INSERT INTO bookings (id, project_id, status) VALUES ('b1', 'proj-a', 'confirmed'), ('b2', 'proj-a', 'confirmed'), ('b3', 'proj-z', 'confirmed');`);
    const store = new SQLiteStore();
    await store.load(legacy);
    expect(store.getProjectScopeId()).toBe('proj-a');
    const counts = await store.getCounts();
    expect(counts.bookings).toBe(2);

    // A restore-like reopen elsewhere keeps the recorded owner.
    vi.stubGlobal('localStorage', { getItem: () => 'another-id' });
    const reopened = new SQLiteStore();
    await reopened.load(await store.export());
    expect(reopened.getProjectScopeId()).toBe('proj-a');
    expect((await reopened.getCounts()).bookings).toBe(2);
  });

  test.each([
    ['recorded under the fallback id, rows under the folder id', 'workspace', 'ws_1'],
    ['recorded under the folder id, rows under the fallback id', 'ws_1', 'workspace'],
  ])(
    'a workspace %s: its rows join the scope at the open, none lost, none doubled',
    async (_, recorded, other) => {
      const made = await openStore(recorded);
      await made.execute(`
      INSERT INTO bookings (id, project_id) VALUES ('b1', '${recorded}'), ('b2', '${other}'), ('b3', 'proj-z'), ('b4', NULL);
      INSERT INTO travelers (id, project_id, traveler_key) VALUES
        ('t1', '${recorded}', 'K'), ('t2', '${other}', 'K'), ('t3', '${other}', 'L');
      INSERT INTO accounting_movements (id, project_id, type, amount_gross) VALUES ('m1', '${other}', 'income', 10);`);
      const visible = async (store: SQLiteStore, table: string) =>
        (
          await store.query(
            `SELECT id FROM ${table} WHERE project_id = ? OR project_id IS NULL ORDER BY id`,
            [store.getProjectScopeId()],
          )
        ).map((r) => r.id);
      const opened = async (bytes: Uint8Array) => {
        const store = new SQLiteStore();
        await store.load(bytes, { projectId: 'ws_1', aliasIds: ['workspace'] });
        return store;
      };
      let store = await opened(await made.export());
      for (let open = 0; open < 2; open++) {
        expect(store.getProjectScopeId()).toBe(recorded);
        expect(await visible(store, 'bookings')).toEqual(['b1', 'b2', 'b4']);
        // t2 repeats the traveller key t1 holds in the scope: it stays where it was.
        expect(await visible(store, 'travelers')).toEqual(['t1', 't3']);
        expect(await store.query('SELECT id, project_id FROM travelers ORDER BY id')).toEqual([
          { id: 't1', project_id: recorded },
          { id: 't2', project_id: other },
          { id: 't3', project_id: recorded },
        ]);
        expect(await visible(store, 'accounting_movements')).toEqual(['m1']);
        expect(await store.query("SELECT project_id FROM bookings WHERE id = 'b3'")).toEqual([
          { project_id: 'proj-z' },
        ]);
        store = await opened(await store.export());
      }
    },
  );

  test('an empty database takes the opening project; getCounts and getRowCounts count scoped rows', async () => {
    const store = await openStore('p1');
    await store.execute(`
      INSERT INTO travelers (id, project_id) VALUES ('t1', 'p1'), ('t2', NULL), ('t3', 'p2');
      INSERT INTO properties (id, project_id) VALUES ('a', 'p2'), ('b', NULL);
      INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, event_state) VALUES
        ('m1', 'p1', 'r1', 'income', 10, 'confirmed'), ('m2', NULL, 'r2', 'income', 5, 'provisional'), ('m3', 'p2', 'r3', 'income', 1, NULL);`);
    expect(await store.getCounts()).toEqual({
      travelers: 2,
      stays: 0,
      bookings: 0,
      accounting: 2,
      properties: 2,
      active_bookings: 2,
      provisional_bookings: 1,
    });
    // The frame's two counts are the same numbers, read without the families' counts.
    expect(await store.getRowCounts()).toEqual({ bookings: 0, accounting: 2 });
  });
});
