import { describe, expect, test } from 'vitest';
import { INDEXES, OPEN_TABLES, TABLES } from './schema';
import { layoutOf, openStore } from './test-helpers';

describe('fresh database layout', () => {
  test('has every table, column, key, foreign key and index of the schema', async () => {
    const store = await openStore();
    expect(TABLES).toHaveLength(49);
    const tables = (
      await store.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")
    ).map((r) => r.name);
    expect(tables).toEqual(OPEN_TABLES.map((t) => t.name));
    expect(tables).not.toContain('email_ingest');

    for (const t of OPEN_TABLES) {
      const info = await store.query(
        'SELECT name, type, "notnull" AS nn, dflt_value, pk FROM pragma_table_info(?)',
        [t.name],
      );
      expect(info, t.name).toEqual(
        t.columns.map((c) => ({
          name: c.name,
          type: c.type,
          nn: c.notNull ? 1 : 0,
          dflt_value: c.default ?? null,
          pk: c.primaryKey ? 1 : 0,
        })),
      );
      const fks = await store.query(
        'SELECT "from" AS col, "table" AS ref, "to", on_delete FROM pragma_foreign_key_list(?)',
        [t.name],
      );
      expect(fks.map((f) => [f.col, f.ref, f.to, f.on_delete]).sort(), t.name).toEqual(
        (t.foreignKeys ?? []).map((f) => [f.column, f.table, f.to, f.onDelete ?? 'NO ACTION']).sort(),
      );
    }

    const indexes = await store.query(
      "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name",
    );
    const expected = INDEXES.filter((i) => i.step !== 'emailIntake');
    expect(indexes.map((i) => i.name)).toEqual(expected.map((i) => i.name).sort());
    for (const i of expected) {
      const row = indexes.find((r) => r.name === i.name)!;
      expect(String(row.sql).startsWith(i.unique ? 'CREATE UNIQUE INDEX' : 'CREATE INDEX'), i.name).toBe(
        true,
      );
      expect(String(row.sql).includes(' WHERE '), i.name).toBe(!!i.where);
    }
    // The whole layout as SQLite holds it: a column changed in the schema shows up here.
    await expect(await layoutOf(store)).toMatchFileSnapshot('__golden__/layout.sql');
  });

  test('opening the same database twice changes nothing', async () => {
    const store = await openStore();
    const before = await store.export();
    const dump = async () => {
      const out: unknown[] = [await layoutOf(store)];
      for (const t of OPEN_TABLES) out.push(await store.query(`SELECT * FROM ${t.name}`));
      return out;
    };
    const first = await dump();
    await store.load(before);
    expect(await dump()).toEqual(first);
  });
});

describe('constraints', () => {
  test.each([
    [
      'two bookings with the same non-empty key',
      "INSERT INTO bookings (id, project_id, booking_key) VALUES ('a','p','k'),('b','p','k')",
      false,
    ],
    [
      'two bookings with empty keys',
      "INSERT INTO bookings (id, project_id, booking_key) VALUES ('a','p',''),('b','p',''),('c','p',NULL)",
      true,
    ],
    [
      'two movements with the same key',
      "INSERT INTO accounting_movements (id, project_id, movement_key) VALUES ('a','p','k'),('b','p','k')",
      false,
    ],
    [
      'two travellers with the same key',
      "INSERT INTO travelers (id, project_id, traveler_key) VALUES ('a','p','k'),('b','p','k')",
      false,
    ],
    [
      'same iCal uid on one connection',
      "INSERT INTO calendar_events (id, project_id, connection_id, ical_uid) VALUES ('a','p','c','u'),('b','p','c','u')",
      false,
    ],
    [
      'same iCal uid on two connections',
      "INSERT INTO calendar_events (id, project_id, connection_id, ical_uid) VALUES ('a','p','c','u'),('b','p','d','u')",
      true,
    ],
    [
      'a manual calendar event without connection',
      "INSERT INTO calendar_events (id, connection_id) VALUES ('evt_1','manual')",
      true,
    ],
    [
      'two bookings of the same stay',
      "INSERT INTO bookings (id, project_id, apartment_id, check_in, check_out) VALUES ('a','p','x','2024-01-01','2024-01-03'),('b','p','x','2024-01-01','2024-01-03')",
      true,
    ],
    ['a second fiscal profile', 'INSERT INTO fiscal_profile (id) VALUES (2)', false],
    [
      'two sites with one subdomain',
      "INSERT INTO web_sites (id, subdomain) VALUES ('a','s'),('b','s')",
      false,
    ],
    ['two sites without subdomain', "INSERT INTO web_sites (id) VALUES ('a'),('b')", true],
    [
      'two policies of one scope',
      "INSERT INTO booking_policies (id, scope_type, scope_id) VALUES ('a','GLOBAL','g'),('b','GLOBAL','g')",
      false,
    ],
    [
      'two nightly rates of one day',
      "INSERT INTO apartment_nightly_rates (apartment_id, date) VALUES ('x','2024-01-01'),('x','2024-01-01')",
      false,
    ],
    [
      'a fee without amount',
      "INSERT INTO fees (id, property_id, name, type, charge_mode) VALUES ('f','p','n','t','c')",
      false,
    ],
    ['a conversation without traveller', "INSERT INTO conversations (id) VALUES ('c')", false],
    ['an issue without apartment', "INSERT INTO maintenance_issues (id) VALUES ('m')", false],
  ])('%s', async (_name, sql, allowed) => {
    const store = await openStore();
    const run = store.execute(sql);
    if (allowed) await expect(run).resolves.toBeUndefined();
    else await expect(run).rejects.toThrow();
  });
});

describe('foreign keys', () => {
  const seed = `
    INSERT INTO properties (id, name) VALUES ('prop', 'P');
    INSERT INTO apartments (id, property_id, name) VALUES ('apt', 'prop', 'A');
    INSERT INTO channel_connections (id, apartment_id) VALUES ('conn', 'apt');
    INSERT INTO registry_units (id, apartment_id) VALUES ('reg', 'apt');
    INSERT INTO pricing_rule_sets (id, unit_id) VALUES ('set', 'apt');
    INSERT INTO pricing_rules (id, rule_set_id) VALUES ('rule', 'set');
    INSERT INTO cancellation_policies (id, property_id, name, type, rules_json) VALUES ('pol', 'prop', 'n', 't', '[]');
    INSERT INTO rate_plans (id, apartment_id, cancellation_policy_id, name, price_modifier_type) VALUES ('plan', 'apt', 'pol', 'n', 't');
    INSERT INTO fees (id, property_id, name, type, charge_mode, amount_cents) VALUES ('fee', 'prop', 'n', 't', 'c', 100);
    INSERT INTO ai_facts (id, property_id) VALUES ('fact', 'prop');
    INSERT INTO pricing_modifiers (id, property_id, type, condition_json, apply_json) VALUES ('mod', 'prop', 't', '{}', '{}');
    INSERT INTO travelers (id, nombre) VALUES ('trav', 'Ana');
    INSERT INTO conversations (id, traveler_id) VALUES ('conv', 'trav');
    INSERT INTO messages (id, conversation_id) VALUES ('msg', 'conv');
    INSERT INTO message_attachments (id, message_id) VALUES ('att', 'msg');
    INSERT INTO bookings (id, apartment_id) VALUES ('book', 'apt');
    INSERT INTO bookings_price_snapshot (booking_id, snapshot_json) VALUES ('book', '{}');`;
  const count = async (store: Awaited<ReturnType<typeof openStore>>, table: string) =>
    Number((await store.query(`SELECT COUNT(*) AS n FROM ${table}`))[0]!.n);

  test.each([
    [
      'apartments',
      { id: 'apt', property_id: 'prop', name: 'A2' },
      ['channel_connections', 'registry_units', 'pricing_rule_sets', 'pricing_rules', 'rate_plans'],
    ],
    [
      'properties',
      { id: 'prop', name: 'P2' },
      ['fees', 'ai_facts', 'cancellation_policies', 'pricing_modifiers'],
    ],
    ['travelers', { id: 'trav', nombre: 'Eva' }, ['conversations', 'messages', 'message_attachments']],
    ['bookings', { id: 'book', apartment_id: 'apt' }, ['bookings_price_snapshot']],
  ] as const)('saving %s keeps its children, deleting it cascades', async (table, record, children) => {
    const store = await openStore();
    await store.execute(seed);
    await store.upsertRow(table, record);
    for (const child of children) expect(await count(store, child), child).toBe(1);
    if (table === 'properties')
      await store.execute('DELETE FROM rate_plans; DELETE FROM pricing_rules; DELETE FROM apartments');
    await store.executeWithParams(`DELETE FROM ${table} WHERE id = ?`, [record.id]);
    for (const child of children) expect(await count(store, child), child).toBe(0);
  });

  test('a cancellation policy a rate plan uses cannot be deleted', async () => {
    const store = await openStore();
    await store.execute(seed);
    await expect(store.execute("DELETE FROM cancellation_policies WHERE id = 'pol'")).rejects.toThrow(
      /FOREIGN KEY/,
    );
  });
});
