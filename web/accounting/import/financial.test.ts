import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import { runExclusive, isToolBusy } from '../tools/busy';
import { runFinancialImport } from './financial';

const HEAD = 'Fecha;Tipo;Importe;Neto;Concepto;Huesped;Apartamento;Plataforma;Ref;Llegada;Salida;Noches';

/** A project "p1" with two flats of one house, and a flat of another project. */
async function seeded(): Promise<SQLiteStore> {
  const store = await openStore('p1');
  await store.execute(`
    INSERT INTO properties (id, name, project_id) VALUES ('P1', 'Casa', 'p1'), ('P2', 'Otra', 'p2');
    INSERT INTO apartments (id, property_id, name, project_id) VALUES
      ('a10', 'P1', 'Apto 10', 'p1'), ('a1', 'P1', 'Apto 1', 'p1'), ('atico', 'P1', 'Ático Sol', 'p1'),
      ('bajo', 'P1', 'Bajo', 'p1'), ('ajeno', 'P2', 'Ático Sol', 'p2');`);
  return store;
}

interface BookingSeed {
  id: string;
  apt?: string | null;
  in: string;
  out: string;
  guest: string;
  key?: string;
  project?: string;
  deleted?: boolean;
}

async function addBookings(store: SQLiteStore, list: BookingSeed[]) {
  for (const b of list)
    await store.executeWithParams(
      `INSERT INTO bookings (id, project_id, apartment_id, property_id, check_in, check_out, status, guest_name, booking_key, deleted_at)
       VALUES (?, ?, ?, 'P1', ?, ?, 'confirmed', ?, ?, ?)`,
      [b.id, b.project ?? 'p1', b.apt ?? null, b.in, b.out, b.guest, b.key ?? null, b.deleted ? 1 : null],
    );
}

let logSpy: MockInstance<typeof console.log>;
beforeEach(() => {
  logSpy = vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => logSpy.mockRestore());

const diagLines = () =>
  logSpy.mock.calls.map((c) => String(c[0])).filter((t: string) => /^\[DIAG\] Línea \d+: /.test(t));

async function run(store: SQLiteStore, csv: string) {
  const log: string[] = [];
  const saveProject = vi.fn(async () => {});
  logSpy.mockClear();
  const result = await runFinancialImport(
    store,
    csv,
    (t) => log.push(t),
    () => {},
    {
      saveProject,
      fileName: 'f.csv',
    },
  );
  return { result, log, saveProject, diag: diagLines() };
}

const movements = (store: SQLiteStore) =>
  store.query(
    'SELECT date, type, amount_net, amount_gross, reservation_id, apartment_id, concept, project_id FROM accounting_movements ORDER BY rowid',
  );
const bookingIds = async (store: SQLiteStore) =>
  (await store.query('SELECT id FROM bookings ORDER BY rowid')).map((r) => r.id);

const csv = (...lines: string[]) => [HEAD, ...lines].join('\n');

describe('financial import', () => {
  test('a second import of the same file adds nothing and does not save the project', async () => {
    const store = await seeded();
    const file = csv(
      '2024-05-01;Ingreso;300;;;Ana Gil;Bajo;Airbnb;HM1;2024-05-01;2024-05-04;3',
      '2024-05-02;Gasto;40;;Limpieza;;Bajo;;;;;',
      '2024-05-02;Gasto;40;;Limpieza;;Bajo;;;;;',
    );
    const first = await run(store, file);
    expect(first.result).toMatchObject({ ok: true, imported: 2, duplicates: 1, bookingsCreated: 1 });
    expect(first.saveProject).toHaveBeenCalledTimes(1);
    const before = await bookingIds(store);
    const second = await run(store, file);
    expect(second.result).toMatchObject({
      imported: 0,
      duplicates: 3,
      bookingsCreated: 0,
      bookingsUpdated: 1,
    });
    expect(second.saveProject).not.toHaveBeenCalled();
    expect(await bookingIds(store)).toEqual(before);
    expect(await movements(store)).toHaveLength(2);
    expect(second.log).toContain('> Resumen: OK: 0 | Duplicados: 3 | Omitidos: 0');
  });

  test('types, amounts and the created booking', async () => {
    const store = await seeded();
    const { result } = await run(
      store,
      csv(
        '2024-05-03;Gasto;80;;Toallas;;;;;;;',
        '2024-05-03;;-80;;Sábanas;;;;;;;',
        '2024-05-04;;150;0;Pago A;;;;;;;',
        '2024-05-05;Ingreso;121;100;Pago B;;;;;;;',
        // an expense first, then the income that creates the booking of the group
        '2024-06-01;Gasto;20;;Comisión;Eva Ruiz;Ático Sol;Booking;B77;2024-06-01;;2',
        '2024-06-01;Ingreso;200;;;Eva Ruiz;Ático Sol;Booking;B77;2024-06-01;;2',
      ),
    );
    expect(result).toMatchObject({ imported: 6, bookingsCreated: 1 });
    const rows = await movements(store);
    expect(rows.slice(0, 4).map((r) => [r.type, r.amount_net, r.amount_gross])).toEqual([
      ['expense', 80, 80],
      ['expense', 80, 80],
      ['income', 150, 150],
      ['income', 100, 121],
    ]);
    const booking = (await store.query("SELECT * FROM bookings WHERE booking_key = 'booking_b77'"))[0]!;
    expect(booking).toMatchObject({
      apartment_id: 'atico',
      property_id: 'P1',
      check_in: '2024-06-01',
      check_out: '2024-06-03',
      status: 'confirmed',
      guest_name: 'Eva Ruiz',
      source: 'Booking',
      external_ref: 'B77',
      project_id: 'p1',
    });
    expect(rows[4]).toMatchObject({ type: 'expense', reservation_id: null, apartment_id: 'atico' });
    expect(rows[5]).toMatchObject({
      type: 'income',
      reservation_id: booking.id,
      concept: 'Reserva - Eva Ruiz (Booking) - 2 noches',
    });
  });

  // Each case: the bookings, one income line, and the booking it must be tied to (null: none).
  test.each<[string, BookingSeed[], string, string | null]>([
    [
      'three tokens, two shared, own flat, three days in: 105',
      [{ id: 'b1', apt: 'atico', in: '2024-05-01', out: '2024-05-05', guest: 'Carmen Ortega' }],
      '2024-05-04;Ingreso;90;;Pago;Carmen Ortega Vidal;Ático Sol;;;;;',
      'b1',
    ],
    [
      'a name written without its accents still matches',
      [{ id: 'b1', in: '2024-05-01', out: '2024-05-05', guest: 'José Núñez' }],
      '2024-05-02;Ingreso;90;;Pago;Jose Nunez;;;;;;',
      'b1',
    ],
    [
      'without a flat: two tokens and a near date, 55',
      [{ id: 'b1', apt: 'bajo', in: '2024-05-01', out: '2024-05-05', guest: 'Marta Sanz Gil' }],
      '2024-05-02;Ingreso;90;;Pago;Marta Sanz;;;;;;',
      'b1',
    ],
    [
      'without a flat: a name only contained and a near date, 35, no link',
      [{ id: 'b1', in: '2024-05-01', out: '2024-05-05', guest: 'Lucía' }],
      '2024-05-02;Ingreso;90;;Pago;Lucía Gómez;;;;;;',
      null,
    ],
    [
      'a tie goes to the later check-in',
      [
        { id: 'early', in: '2024-05-01', out: '2024-05-03', guest: 'Pablo Díaz' },
        { id: 'late', in: '2024-05-06', out: '2024-05-08', guest: 'Pablo Díaz' },
      ],
      '2024-05-04;Ingreso;90;;Pago;Pablo Díaz;;;;;;',
      'late',
    ],
    [
      "another guest's booking on the line's flat is not theirs (flat and date alone)",
      [{ id: 'b1', apt: 'atico', in: '2024-05-01', out: '2024-05-05', guest: 'Laura Gil' }],
      '2024-05-02;Ingreso;90;;Pago;Pedro Sanz;Ático Sol;;;;;',
      null,
    ],
    [
      'a placeholder name scores no name points',
      [{ id: 'b1', apt: 'atico', in: '2024-05-01', out: '2024-05-05', guest: 'Huésped' }],
      '2024-05-02;Ingreso;90;;Pago;Huésped 2;Ático Sol;;;;;',
      null,
    ],
    [
      'a line with a flat never meets a booking of another flat',
      [{ id: 'b1', apt: 'bajo', in: '2024-05-01', out: '2024-05-05', guest: 'Marta Sanz' }],
      '2024-05-02;Ingreso;90;;Pago;Marta Sanz;Ático Sol;;;;;',
      null,
    ],
    [
      'a deleted booking takes no line',
      [{ id: 'b1', in: '2024-05-01', out: '2024-05-05', guest: 'Marta Sanz', deleted: true }],
      '2024-05-02;Ingreso;90;;Pago;Marta Sanz;;;;;;',
      null,
    ],
    [
      'a key finds the booking, without a flat',
      [{ id: 'b1', in: '2024-03-01', out: '2024-03-05', guest: 'Otro', key: 'airbnb_hm9' }],
      '2024-05-02;Ingreso;90;;Pago;;;Airbnb;HM9;;;',
      'b1',
    ],
    [
      "another project's key is not this project's booking",
      [{ id: 'b1', in: '2024-05-01', out: '2024-05-05', guest: 'Otro', key: 'airbnb_hm9', project: 'p2' }],
      '2024-05-02;Ingreso;90;;Pago;;;Airbnb;HM9;;;',
      null,
    ],
    [
      'a deleted booking is not found by its key',
      [{ id: 'b1', in: '2024-05-01', out: '2024-05-05', guest: 'Otro', key: 'airbnb_hm9', deleted: true }],
      '2024-05-02;Ingreso;90;;Pago;;;Airbnb;HM9;;;',
      null,
    ],
    [
      'a deleted booking on the stay: found by dates no more, and none created over it',
      [{ id: 'b1', apt: 'bajo', in: '2024-05-02', out: '2024-05-04', guest: 'Zoe', deleted: true }],
      '2024-05-02;Ingreso;90;;Pago;Nuria Pons;Bajo;Airbnb;HM5;2024-05-02;2024-05-04;',
      null,
    ],
    [
      'by dates: the stay booking of the flat',
      [{ id: 'b1', apt: 'bajo', in: '2024-05-02', out: '2024-05-04', guest: 'Huésped' }],
      '2024-05-02;Ingreso;90;;Pago;Nuria Pons;Bajo;Airbnb;HM5;2024-05-02;2024-05-04;',
      'b1',
    ],
  ])('%s', async (_, bookings, line, expected) => {
    const store = await seeded();
    await addBookings(store, bookings);
    const before = (await bookingIds(store)).length;
    const { result } = await run(store, csv(line));
    expect(result.imported).toBe(1);
    expect((await movements(store))[0]!.reservation_id).toBe(expected);
    // no case here may create a booking
    expect((await bookingIds(store)).length).toBe(before);
  });

  test('a found placeholder booking takes the guest and keeps its payments', async () => {
    const store = await seeded();
    await addBookings(store, [
      { id: 'b1', apt: 'bajo', in: '2024-05-02', out: '2024-05-04', guest: 'Huésped' },
    ]);
    await store.executeWithParams('UPDATE bookings SET payments_json = ? WHERE id = ?', [
      JSON.stringify([{ id: 'p1', type: 'final', amount: 50, status: 'pagado', date: '2024-05-02' }]),
      'b1',
    ]);
    await run(store, csv('2024-05-02;Ingreso;90;;Pago;Nuria Pons;Bajo;Airbnb;HM5;2024-05-02;2024-05-04;'));
    const b = (await store.getBooking('b1'))!;
    expect([b.guest_name, b.booking_key, b.payments?.length]).toEqual(['Nuria Pons', 'airbnb_hm5', 1]);
  });

  test('"Huésped" lines of one arrival in two flats: the second flat is not tied to the first', async () => {
    const store = await seeded();
    const { result } = await run(
      store,
      csv(
        '2024-05-01;Ingreso;100;;A;Huésped;Ático Sol;;;2024-05-01;2024-05-03;',
        '2024-05-01;Ingreso;110;;B;Huésped;Bajo;;;2024-05-01;2024-05-03;',
      ),
    );
    expect(result).toMatchObject({ imported: 2, bookingsCreated: 1 });
    const [first, second] = await movements(store);
    const created = (await store.query('SELECT id, apartment_id FROM bookings'))[0]!;
    expect(created.apartment_id).toBe('atico');
    expect([first!.reservation_id, second!.reservation_id]).toEqual([created.id, null]);
  });

  test.each([
    ['Apto 1', 'a1'],
    ['apto 1', 'a1'],
    ['APTO 10', 'a10'],
    ['atico sol', 'atico'],
    ['Apto', 'a10'],
    ['%', null],
    ['_', null],
  ])('apartment text %j → %s', async (text, id) => {
    const store = await seeded();
    await run(store, csv(`2024-05-03;Gasto;10;;X;;${text};;;;;`));
    expect((await movements(store))[0]!.apartment_id).toBe(id);
  });

  test('every row has one outcome line with its file line, quoted line breaks counted', async () => {
    const store = await seeded();
    const { result, diag, log } = await run(
      store,
      [
        HEAD,
        '2024-05-01;Gasto;10;;"Dos\nlíneas";;;;;;;',
        '31/02/2024;Gasto;10;;X;;;;;;;',
        '',
        '2024-05-02;Gasto;0;;Cero;;;;;;;',
        '2024-05-03;Gasto;10;;"Dos\nlíneas";;;;;;;',
        '2024-05-01;Gasto;10;;"Dos\nlíneas";;;;;;;',
      ].join('\n'),
    );
    expect(result).toMatchObject({ rows: 5, imported: 2, skipped: 2, duplicates: 1 });
    expect(diag.map((t) => /^\[DIAG\] (Línea \d+: [a-z]+)/.exec(t)![1])).toEqual([
      'Línea 2: movimiento',
      'Línea 4: omitida',
      'Línea 6: omitida',
      'Línea 7: movimiento',
      'Línea 9: duplicado',
    ]);
    const head = log.indexOf('--- Líneas omitidas ---');
    expect(log.slice(head + 1, head + 3)).toEqual([
      'Línea 4: omitida, fecha ilegible «31/02/2024»',
      'Línea 6: omitida, importe cero «0»',
    ]);
    expect(head).toBeLessThan(log.findIndex((t) => t.startsWith('> Resumen')));
  });

  test('the lists stop at 20 lines and say how many more', async () => {
    const store = await seeded();
    const lines = Array.from({ length: 23 }, (_, i) => `2024-13-${i};Gasto;10;;X;;;;;;;`);
    const { log } = await run(store, csv(...lines));
    const head = log.indexOf('--- Líneas omitidas ---');
    expect(log.slice(head + 1, head + 22).at(-1)).toBe('... y 3 más.');
  });

  test('missing columns: nothing written, the columns found named', async () => {
    const store = await seeded();
    const { result, log } = await run(store, 'Fecha;Concepto\n2024-05-01;X');
    expect(result.ok).toBe(false);
    expect(log.at(-1)).toBe(
      'Error: Faltan columnas obligatorias: Tipo, Importe Bruto. \nDetectadas: Fecha, Concepto',
    );
    expect(await movements(store)).toEqual([]);
    const empty = await run(store, 'Fecha;Tipo;Importe\n');
    expect(empty.log.at(-1)).toBe('Error: Archivo vacío o sin cabeceras');
  });

  test('a write failing mid-run: earlier rows stay, the run reports the error and frees the tools', async () => {
    const store = await seeded();
    await store.execute(`CREATE TRIGGER boom BEFORE INSERT ON accounting_movements WHEN NEW.concept = 'boom'
      BEGIN SELECT RAISE(ABORT, 'disco lleno'); END`);
    const log: string[] = [];
    const saveProject = vi.fn(async () => {});
    const done = await runExclusive(() =>
      runFinancialImport(
        store,
        csv(
          '2024-05-01;Gasto;10;;ok;;;;;;;',
          '2024-05-02;Gasto;10;;boom;;;;;;;',
          '2024-05-03;Gasto;10;;x;;;;;;;',
        ),
        (t) => log.push(t),
        () => {},
        { saveProject },
      ),
    );
    expect(done).toMatchObject({ ok: false, imported: 1 });
    expect(log.at(-1)).toMatch(/^Error: .*disco lleno/);
    expect((await movements(store)).map((r) => r.concept)).toEqual(['ok']);
    expect(saveProject).not.toHaveBeenCalled();
    expect(isToolBusy()).toBe(false);
  });

  test('CSV text is only ever bound: quotes and SQL in values are stored as written', async () => {
    const store = await seeded();
    const evil = `x') OR '1'='1 -- %`;
    await run(store, csv(`2024-05-03;Ingreso;10;;${evil};${evil};${evil};${evil};${evil};2024-05-03;;`));
    expect((await movements(store))[0]!.concept).toBe(evil);
    expect(await store.query('SELECT COUNT(*) AS n FROM bookings')).toEqual([{ n: 0 }]);
  });
});
