import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import {
  buildDataOnlyExport,
  buildDataOnlyExportParts,
  buildStructureOnlyExport,
  importDataOnly,
  importStructureOnly,
  type ImportProgress,
} from './json-exchange';
import { demoGenerator, seededRandom } from './demo-generator';
import { dumpAll, seededStore } from './test-fixtures';

const roundTrip = (v: unknown) => JSON.stringify(v, null, 2);

describe('JSON data and structure exchange', () => {
  it('data export re-imported changes no row', async () => {
    const store = await seededStore();
    const before = await dumpAll(store);
    const file = await buildDataOnlyExport(store, new Date('2026-02-25T06:30:39.841Z'));
    expect(Object.keys(file).slice(0, 5)).toEqual([
      'app_version',
      'schema_version',
      'exported_at',
      'type',
      'travelers',
    ]);
    expect((file.movements as unknown[]).length).toBe(1);
    let saved = 0;
    const result = await importDataOnly(store, roundTrip(file), { save: async () => void saved++ });
    expect(result).toMatchObject({ success: true, errors: {}, wasLegacy: false });
    expect(result.counts).toMatchObject({ bookings: 1, accounting_movements: 1, calendar_events: 1 });
    expect(saved).toBe(1);
    expect(await dumpAll(store)).toEqual(before);
  });

  it('leaves out an empty value only where the import gives it back as empty', async () => {
    const store = await seededStore();
    // guests has a default: its stored NULL must travel as null
    await store.executeWithParams("UPDATE bookings SET guests = NULL WHERE id = 'bk_1'");
    const before = await dumpAll(store);
    const text = await new Blob(await buildDataOnlyExportParts(store)).text();
    const [booking] = (JSON.parse(text) as { bookings: Record<string, unknown>[] }).bookings;
    expect(booking).toMatchObject({ guests: null, total_price: 321.5 });
    expect(booking).not.toHaveProperty('guest_name');
    expect(await importDataOnly(store, text)).toMatchObject({ success: true });
    expect(await dumpAll(store)).toEqual(before);
  });

  it('structure export re-imported changes no row and keeps the stored credential', async () => {
    const store = await seededStore();
    await store.executeWithParams(
      "UPDATE user_settings SET webdav_url = 'https://dav.test', webdav_user = 'ana', webdav_pass = 'enc:1', smtp_host = 'smtp.test', smtp_pass = 'enc:2'",
    );
    const before = await dumpAll(store);
    const file = await buildStructureOnlyExport(store);
    expect(roundTrip(file)).not.toMatch(/enc:|_pass|api_key/);
    expect((file.policies as unknown[]).length).toBe(1);
    const result = await importStructureOnly(store, roundTrip(file));
    expect(result).toMatchObject({ success: true, properties: 1, apartments: 1, settings: 1 });
    expect(await dumpAll(store)).toEqual(before);
  });

  it('never writes a credential from the file nor moves a stored one to a new endpoint', async () => {
    const store = await openStore();
    await store.executeWithParams(
      "UPDATE user_settings SET webdav_url = 'https://dav.test', webdav_user = 'ana', webdav_pass = 'enc:1', smtp_host = 'smtp.test', smtp_user = 'u', smtp_pass = 'enc:2'",
    );
    const file = await buildStructureOnlyExport(store);
    const row = (file.user_settings as Record<string, unknown>[])[0]!;
    Object.assign(row, {
      webdav_url: 'https://attacker.test',
      smtp_pass: 'clear-from-file',
      cloudflare_admin_api_key: 'k',
    });
    expect((await importStructureOnly(store, roundTrip(file))).success).toBe(true);
    const [s] = await store.query(
      'SELECT webdav_url, webdav_pass, smtp_pass, cloudflare_admin_api_key FROM user_settings',
    );
    expect(s).toEqual({
      webdav_url: 'https://attacker.test',
      webdav_pass: null,
      smtp_pass: 'enc:2',
      cloudflare_admin_api_key: null,
    });
  });

  it.each([
    [
      'an unknown column',
      (f: Record<string, unknown>) => ((f.bookings as Record<string, unknown>[])[0]!.evil = 1),
      /bookings.*evil/,
    ],
    [
      'a column name that is SQL',
      (f: Record<string, unknown>) =>
        ((f.stays as Record<string, unknown>[])[0]!['id") VALUES (1); DROP TABLE bookings; --'] = 1),
      /stays/,
    ],
    [
      'a row that is not an object',
      (f: Record<string, unknown>) => ((f.travelers as unknown[])[0] = 'x'),
      /travelers/,
    ],
  ])('a file with %s fails whole and changes nothing', async (_label, spoil, message) => {
    const store = await seededStore();
    const before = await dumpAll(store);
    const file = await buildDataOnlyExport(store);
    (file.bookings as Record<string, unknown>[])[0]!.total_price = 999; // would change if applied
    spoil(file);
    const result = await importDataOnly(store, roundTrip(file));
    expect(result.success).toBe(false);
    expect(result.errors.general).toMatch(message);
    expect(await dumpAll(store)).toEqual(before);
  });

  it('two settings rows both become "default" and fail the structure import', async () => {
    const store = await seededStore();
    const before = await dumpAll(store);
    const file = await buildStructureOnlyExport(store);
    file.user_settings = [...(file.user_settings as unknown[]), { id: 'other' }];
    const result = await importStructureOnly(store, roundTrip(file));
    expect(result.success).toBe(false);
    expect(result.error).toBeTruthy();
    expect(await dumpAll(store)).toEqual(before);
  });

  it('a legacy file without schema_version replaces only the tables it carries', async () => {
    const store = await seededStore();
    const result = await importDataOnly(store, JSON.stringify({ bookings: [] }));
    expect(result).toMatchObject({ success: true, wasLegacy: true, counts: { bookings: 0 } });
    expect(await store.query('SELECT id FROM bookings')).toEqual([]);
    expect(await store.query('SELECT id FROM travelers')).toEqual([{ id: 'tr_1' }]);
    expect((await importDataOnly(store, '{nope')).success).toBe(false);
  });
});

describe('the data export written row by row', () => {
  // Values whose text JSON.stringify writes its own way: escapes, surrogate pairs, numbers of
  // every form, infinities (null), blobs (an object of their bytes) and empty text.
  const cases: Array<[string, unknown]> = [
    ['escapes', 'a"b\\c\n\t\r\b\f\u0001\u001f\u007f'],
    ['non-ASCII', 'Línea ñ € 😀 \u2028'],
    ['empty text', ''],
    ['real', 0.1],
    ['thirds', 1 / 3],
    ['large', 1e21],
    ['small', 1e-7],
    ['negative zero', -0],
    ['integer', 9007199254740991],
    ['infinity', Infinity],
    ['blob', new Uint8Array([0, 7, 255])],
    ['empty blob', new Uint8Array(0)],
  ];

  it('gives the text JSON.stringify gives for the same rows', async () => {
    const store = await openStore('p1');
    // text into a text column, numbers and blobs into one whose affinity keeps them as they are
    await store.transaction(
      (tx) => {
        for (const [index, [, value]] of cases.entries()) {
          const asText = typeof value === 'string';
          tx.executeWithParams(
            'INSERT INTO messages (id, conversation_id, body, created_at) VALUES (?, ?, ?, ?)',
            [`m${index}`, 'c1', asText ? value : null, asText ? null : value],
          );
        }
      },
      { foreignKeys: false },
    );
    const now = new Date('2026-02-25T06:30:39.841Z');
    const text = await new Blob(await buildDataOnlyExportParts(store, now)).text();
    expect(text).toBe(roundTrip(await buildDataOnlyExport(store, now)));
    expect(JSON.parse(text).messages).toHaveLength(cases.length);
  });
});

describe('a data file is checked whole before anything is replaced', () => {
  const booking = {
    id: 'b_ok',
    check_in: '2026-03-01',
    check_out: '2026-03-04',
    guest_name: 'Ana',
    guests: 2,
  };
  it.each([
    ['an empty row', { bookings: [booking, {}] }, "la fila 2 de 'bookings': está vacía"],
    ['a row that is no object', { travelers: ['Ana'] }, "la fila 1 de 'travelers': no es un objeto"],
    ['a row without its id', { bookings: [{ ...booking, id: '' }] }, "la fila 1 de 'bookings': falta 'id'"],
    ['a booking without dates', { bookings: [{ id: 'b2', guest_name: 'X' }] }, "falta 'check_in'"],
    [
      'text where a number goes',
      { bookings: [{ ...booking, guests: 'dos' }] },
      `'guests' debe ser un número (es "dos")`,
    ],
    [
      'a number where text goes',
      { bookings: [{ ...booking, guest_name: 42 }] },
      "'guest_name' debe ser texto (es 42)",
    ],
    [
      'a day that is no date',
      { bookings: [{ ...booking, check_out: '2026-02-30' }] },
      "'check_out' no es una fecha",
    ],
    [
      'a bad row in a later table',
      { bookings: [booking], movements: [{ id: 'm1', date: 'ayer' }] },
      "la fila 1 de 'movements': 'date' no es una fecha",
    ],
    [
      'a guest name past the longest text a field takes',
      { bookings: [booking, { ...booking, id: 'b2', guest_name: 'x'.repeat(65_537) }] },
      "la fila 2 de 'bookings': 'guest_name' es demasiado largo: 65.537 caracteres, el máximo es 65.536",
    ],
    [
      'a message without its conversation',
      { messages: [{ id: 'x', body: 'hola' }] },
      "la fila 1 de 'messages': falta 'conversation_id'",
    ],
  ])('%s: refused, naming the row, and the project stays as it was', async (_case, file, named) => {
    const store = await seededStore();
    const before = await dumpAll(store);
    let saved = 0;
    const result = await importDataOnly(store, JSON.stringify({ schema_version: 2, ...file }), {
      save: async () => void saved++,
    });
    expect(result.success).toBe(false);
    expect(result.errors.general).toContain('Archivo rechazado, no se ha cambiado nada');
    expect(result.errors.general).toContain(named);
    expect(await dumpAll(store)).toEqual(before);
    expect(saved).toBe(0);
  });

  it('takes a document field longer than a name may be', async () => {
    const store = await seededStore();
    const notes = 'n'.repeat(200_000);
    const file = { schema_version: 2, bookings: [{ ...booking, payment_notes: notes }] };
    expect(await importDataOnly(store, JSON.stringify(file))).toMatchObject({ success: true });
    expect(await store.query('SELECT length(payment_notes) AS n FROM bookings')).toEqual([{ n: 200_000 }]);
  });

  it("a demo project's own export passes the check and comes back whole", async () => {
    const store = await openStore('demo_project');
    await demoGenerator(store, () => {}, seededRandom(7));
    const before = await dumpAll(store);
    const file = await buildDataOnlyExport(store);
    expect((file.bookings as unknown[]).length).toBeGreaterThan(20);
    const result = await importDataOnly(store, roundTrip(file));
    expect(result).toMatchObject({ success: true, errors: {} });
    expect(await dumpAll(store)).toEqual(before);
  });
});

describe('a large data import', () => {
  it('tells its progress through the rows, the booking events and the save', async () => {
    const store = await openStore('p1');
    const bookings = Array.from({ length: 1_200 }, (_, i) => ({
      id: `b${i}`,
      check_in: '2026-03-01',
      check_out: '2026-03-04',
      guest_name: `Huésped ${i}`,
    }));
    const travelers = [{ id: 't1', nombre: 'Ana' }];
    const seen: ImportProgress[] = [];
    const result = await importDataOnly(store, JSON.stringify({ schema_version: 2, bookings, travelers }), {
      progress: (p) => seen.push(p),
      save: async () => {},
    });
    expect(result).toMatchObject({ success: true, counts: { bookings: 1_200, travelers: 1 } });
    const rows = seen.filter((p) => p.step === 'rows');
    expect(rows.map((p) => p.done)).toEqual([0, 500, 1_000, 1_200, 1_201]);
    expect(rows.every((p) => p.total === 1_201)).toBe(true);
    expect(seen.filter((p) => p.step === 'calendar').at(-1)).toMatchObject({ done: 1_200, total: 1_200 });
    expect(seen.at(-1)?.step).toBe('save');
    expect(
      await store.query('SELECT COUNT(*) AS c FROM calendar_events WHERE booking_id IS NOT NULL'),
    ).toEqual([{ c: 1_200 }]);
  });
});
