import { describe, expect, test } from 'vitest';
import { getAccountingBucketLabel } from '../store';
import type { LedgerMovement } from './store';
import {
  RING_CIRCUMFERENCE,
  accountantMailto,
  filterMovements,
  groupByReservation,
  incomeRing,
  initialFilter,
  keyFigures,
  monthlyEvolution,
  prepareLedger,
  propertyGroups,
  ranking,
  readLocalDay,
  receiptFile,
  taxDraftText,
  topPerformers,
  totals,
  yearSeries,
  type LedgerApartment,
  type LedgerFilter,
} from './view';
import { localToday, readReceiptAmount, readReceiptDate } from './receipt-text';

let seq = 0;
const mv = (over: Partial<LedgerMovement>): LedgerMovement => ({
  id: `m${seq++}`,
  date: '2025-03-10',
  type: 'income',
  amount_gross: 100,
  amount_net: 100,
  accounting_bucket: 'A',
  created_at: 0,
  updated_at: 0,
  has_receipt: false,
  apartment_id: 'a1',
  payment_method: 'Transferencia',
  ...over,
});

const apartments: LedgerApartment[] = [
  { id: 'a1', property_id: 'p1', name: 'Ático', color: '#111111' },
  { id: 'a2', property_id: 'p1', name: 'Bajo', color: '#222222' },
  { id: 'a3', property_id: 'p2', name: 'Loft' },
];

const march: LedgerFilter = { ...initialFilter(new Date(2025, 2, 20)) };
const ids = (list: { m: LedgerMovement }[]) => list.map((r) => r.m.id);

describe('filter', () => {
  test('a fresh page shows the current month; choosing the year shows all of it', () => {
    const f = initialFilter(new Date(2025, 2, 20, 0, 30));
    expect([f.period, f.year, f.month, f.bucket, f.sort]).toEqual(['MONTHLY', 2025, 3, 'ALL', 'desc']);
    const list = [mv({ id: 'mar', date: '2025-03-01' }), mv({ id: 'jul', date: '2025-07-01' })];
    const ledger = prepareLedger(list, apartments, 2025);
    expect(ids(filterMovements(ledger, f))).toEqual(['mar']);
    expect(ids(filterMovements(ledger, { ...f, period: 'YEARLY' }))).toEqual(['jul', 'mar']);
  });

  test.each([
    ['a movement without apartment is gone once a property is chosen', { property: 'p1' }, ['with']],
    ['the apartment narrows the property', { property: 'p1', apartment: 'a2' }, []],
    ['the search reads the apartment name and supplier, any case', { search: 'ÁTICO' }, ['with']],
    ['the search reads the supplier', { search: 'ferre' }, ['none']],
    ['bucket', { bucket: 'B' }, ['none']],
  ] as const)('%s', (_name, over, expected) => {
    const list = [
      mv({ id: 'with', apartment_id: 'a1' }),
      mv({ id: 'none', apartment_id: null, supplier: 'Ferretería', accounting_bucket: 'B' }),
    ];
    expect(ids(filterMovements(prepareLedger(list, apartments, 2025), { ...march, ...over }))).toEqual(
      expected,
    );
  });

  test('an unreadable date is kept under every period, the type and method filters still apply', () => {
    const list = [
      mv({ id: 'bad-in', date: 'ayer', type: 'income' }),
      mv({ id: 'bad-out', date: '2025-xx-01', type: 'expense' }),
      mv({ id: 'old', date: '2019-01-01' }),
    ];
    const ledger = prepareLedger(list, apartments, 2025);
    for (const period of ['MONTHLY', 'YEARLY', 'HISTORICAL'] as const)
      expect(ids(filterMovements(ledger, { ...march, period }))).toEqual(
        period === 'HISTORICAL' ? ['old', 'bad-in', 'bad-out'] : ['bad-in', 'bad-out'],
      );
    expect(ids(filterMovements(ledger, { ...march, type: 'income' }))).toEqual(['bad-in']);
    expect(ids(filterMovements(ledger, { ...march, method: 'Efectivo' }))).toEqual([]);
  });

  test('dates are local days from their text, "/" as day first; the order flips', () => {
    expect(readLocalDay('2025-03-01')).toMatchObject({
      year: 2025,
      month: 2,
      time: new Date(2025, 2, 1).getTime(),
    });
    expect(readLocalDay('15/03/2024')).toMatchObject({ year: 2024, month: 2 });
    expect(readLocalDay('')).toMatchObject({ time: 0 });
    expect(readLocalDay('nada')).toBeNull();
    const list = [
      mv({ id: 'b', date: '02/03/2025' }),
      mv({ id: 'a', date: '2025-03-01' }),
      mv({ id: 'c', date: '2025-03-03' }),
    ];
    const ledger = prepareLedger(list, apartments, 2025);
    expect(ids(filterMovements(ledger, march))).toEqual(['c', 'b', 'a']);
    expect(ids(filterMovements(ledger, { ...march, sort: 'asc' }))).toEqual(['a', 'b', 'c']);
  });

  test('years of the data newest first, else the current one; methods sorted', () => {
    const list = [
      mv({ date: '2023-01-01', payment_method: 'Tarjeta' }),
      mv({ date: '2025-01-01', payment_method: 'Efectivo' }),
      mv({ date: '1999-01-01', payment_method: '' }),
    ];
    const ledger = prepareLedger(list, apartments, 2026);
    expect(ledger.years).toEqual([2025, 2023]);
    expect(ledger.methods).toEqual(['Efectivo', 'Tarjeta']);
    expect(prepareLedger([], apartments, 2026).years).toEqual([2026]);
  });
});

describe('grouping and duplicates', () => {
  test('two movements of a reservation are one group with their sum; one is a single row', () => {
    const list = [
      mv({ id: 'x1', reservation_id: 'r1', amount_net: 80, date: '2025-03-05' }),
      mv({ id: 'y', reservation_id: 'r2', date: '2025-03-09' }),
      mv({ id: 'x2', reservation_id: 'r1', amount_net: 20, date: '2025-03-02' }),
      mv({ id: 'loose', date: '2025-03-07' }),
    ];
    const kept = filterMovements(prepareLedger(list, apartments, 2025), march);
    const items = groupByReservation(kept, 'desc');
    expect(items.map((i) => (i.kind === 'group' ? `${i.id}:${i.total}:${ids(i.rows)}` : i.row.m.id))).toEqual(
      ['y', 'loose', 'r1:100:x1,x2'],
    );
  });

  test.each([
    [2, 1],
    [3, 1],
  ])('%i identical movements are marked and count as %i group', (n, groups) => {
    const list = [
      ...Array.from({ length: n }, (_, i) =>
        mv({ id: `d${i}`, concept: i % 2 ? '  limpieza ' : 'LIMPIEZA', date: `2025-03-0${i + 1}` }),
      ),
      mv({ id: 'other-apt', concept: 'limpieza', apartment_id: 'a2' }),
      mv({ id: 'other-month', concept: 'limpieza', date: '2025-04-01' }),
    ];
    const ledger = prepareLedger(list, apartments, 2025);
    expect(ledger.duplicateGroups).toBe(groups);
    expect([...ledger.duplicates].sort()).toEqual(Array.from({ length: n }, (_, i) => `d${i}`));
  });

  test('totals and the "ALL" label', () => {
    const kept = filterMovements(
      prepareLedger([mv({ amount_net: 120.5 }), mv({ type: 'expense', amount_net: 20 })], apartments, 2025),
      march,
    );
    expect(totals(kept)).toEqual({ income: 120.5, expense: 20, balance: 100.5 });
    expect(getAccountingBucketLabel('ALL')).toBe('ALL');
  });
});

describe('key figures', () => {
  const series = (values: Record<string, number>) =>
    yearSeries(Object.entries(values).map(([month, income]) => ({ month, income, expense: 0 })));

  test.each([
    [
      'March and July',
      { '03': 1200, '07': 600 },
      { average: 900, activeMonths: 2, best: 'MAR', worst: 'JUL', occupancy: 17 },
    ],
    [
      'a tie goes to the earlier month',
      { '05': 300, '02': 300 },
      { average: 300, activeMonths: 2, best: 'FEB', worst: 'FEB', occupancy: 17 },
    ],
    ['no income', {}, { average: 0, activeMonths: 0, best: '-', worst: '-', occupancy: 0 }],
  ])('%s', (_n, values, expected) => {
    const k = keyFigures(series(values));
    expect({
      average: k.average,
      activeMonths: k.activeMonths,
      best: k.best.label,
      worst: k.worst.label,
      occupancy: k.occupancy,
    }).toEqual(expected);
  });

  test('a month row without a month is ignored', () => {
    expect(yearSeries([{ month: null, income: 500, expense: 0 }]).every((p) => p.income === 0)).toBe(true);
  });
});

describe('charts', () => {
  const colorOf = (id: string) => `c-${id}`;
  test('one property with all income is one full ring; its tooltip says 100%', () => {
    const groups = propertyGroups(
      [
        { id: 'p1', name: 'Casa' },
        { id: 'p2', name: 'Vacía' },
      ],
      [
        {
          apartment_id: 'a1',
          apartment_name: 'Ático',
          apartment_color: null,
          property_id: 'p1',
          property_name: 'Casa',
          total_income: 700,
          total_expense: 0,
        },
      ],
    );
    expect(groups.map((g) => g.name)).toEqual(['Casa']);
    const ring = incomeRing('ALL', groups, [], apartments, colorOf);
    expect(ring.title).toBe('Por Propiedad');
    expect(ring.slices).toHaveLength(1);
    expect(ring.slices[0]).toMatchObject({
      dash: `${RING_CIRCUMFERENCE} ${RING_CIRCUMFERENCE}`,
      offset: -0,
      color: 'c-p1',
    });
    expect(ring.slices[0]!.title).toBe('Casa: 700,00\u00a0€ (100%)');
  });

  test('slices largest first, each offset by the shares before it; apartments within a property', () => {
    const summary = [
      {
        apartment_id: 'a1',
        apartment_name: 'Ático',
        apartment_color: '#aaa',
        property_id: 'p1',
        property_name: 'Casa',
        total_income: 100,
        total_expense: 0,
      },
      {
        apartment_id: 'a2',
        apartment_name: 'Bajo',
        apartment_color: null,
        property_id: 'p1',
        property_name: 'Casa',
        total_income: 300,
        total_expense: 0,
      },
      {
        apartment_id: 'z',
        apartment_name: 'Zulo',
        apartment_color: null,
        property_id: 'p1',
        property_name: 'Casa',
        total_income: 0,
        total_expense: 5,
      },
    ];
    const ring = incomeRing(
      'p1',
      propertyGroups([{ id: 'p1', name: 'Casa' }], summary),
      [],
      apartments,
      colorOf,
    );
    expect(ring.title).toBe('Por Apartamento');
    expect(ring.slices.map((s) => [s.name, s.color, s.share, s.offset])).toEqual([
      ['Bajo', '#222222', 0.75, -0],
      ['Ático', '#111111', 0.25, -RING_CIRCUMFERENCE * 0.75],
    ]);
  });

  test('a total of 0 gives no slices ("Sin datos")', () => {
    expect(
      incomeRing('ALL', propertyGroups([{ id: 'p1', name: 'Casa' }], []), [], apartments, colorOf).slices,
    ).toEqual([]);
  });

  test('"HISTORICAL": the ranking and evolution cover every year, the key figures stay on the year', () => {
    const list = [
      mv({ apartment_id: 'a1', date: '2024-03-01', amount_net: 50 }),
      mv({ apartment_id: 'a2', date: '2025-03-01', amount_net: 30 }),
      mv({ apartment_id: 'a2', date: '2025-03-04', amount_net: 30 }),
      mv({ apartment_id: 'a3', date: '2025-05-01', type: 'expense', amount_net: 999 }),
    ];
    const ledger = prepareLedger(list, apartments, 2025);
    const all = filterMovements(ledger, { ...march, period: 'HISTORICAL' });
    expect(topPerformers(all, apartments).map((b) => [b.name, b.value, b.percent])).toEqual([
      ['Bajo', 60, 100],
      ['Ático', 50, (50 / 60) * 100],
    ]);
    expect(ranking(all, apartments).map((b) => b.percent)).toEqual([60, 50]);
    const evo = monthlyEvolution(all, apartments, 'HISTORICAL', 2025);
    expect(evo.months[2]).toMatchObject({ total: 110, percent: 100 });
    expect(evo.legend.map((l) => l.name)).toEqual(['Ático', 'Bajo']);
    expect(monthlyEvolution(all, apartments, 'YEARLY', 2025).months[2]!.total).toBe(60);
    const year = filterMovements(ledger, { ...march, period: 'YEARLY' });
    expect(topPerformers(year, apartments).map((b) => b.name)).toEqual(['Bajo']);
    expect(monthlyEvolution([], apartments, 'YEARLY', 2025).any).toBe(false);
  });
});

describe('income-tax draft and mail', () => {
  test('the draft writes the year for "MONTHLY", "HISTÓRICO" for the history', () => {
    const t = { income: 1500.5, expense: 200.25, balance: 1300.25 };
    expect(taxDraftText('MONTHLY', 2025, t)).toBe(
      'BORRADOR PARA GESTORÍA - VARNELO\nPERIODO: 2025\n\nBalance: 1300.25€',
    );
    expect(taxDraftText('HISTORICAL', 2025, t).split('\n')[1]).toBe('PERIODO: HISTÓRICO');
  });

  test('the mail link decodes to one recipient, the subject and the body', () => {
    const url = accountantMailto(
      { accountant_email: 'gestor@despacho.es', business_name: 'Casa & Mar' },
      2025,
    )!;
    const parsed = new URL(url);
    expect(parsed.protocol).toBe('mailto:');
    expect(decodeURIComponent(parsed.pathname)).toBe('gestor@despacho.es');
    expect(parsed.searchParams.get('subject')).toBe('Borrador Renta 2025 - Casa & Mar');
    expect(parsed.searchParams.get('body')).toBe(
      'Hola,\n\nTe adjunto el borrador de la renta para el ejercicio 2025.\n\nSaludos.',
    );
    expect([...parsed.searchParams.keys()]).toEqual(['subject', 'body']);
  });

  test.each(['x@y.es?bcc=otro@z.es', 'a@b.es, c@d.es', 'a@b.es;c@d.es', 'nadie', '', null, 'a b@c.es'])(
    'address %j is refused',
    (email) => {
      expect(accountantMailto({ accountant_email: email }, 2025)).toBeNull();
    },
  );
});

describe('receipt files', () => {
  test.each([
    ['data:image/png;base64,iVBORw0=', 'recibo_m1.png', 'image/png'],
    ['data:image/jpeg;base64,/9j/4A==', 'recibo_m1.jpg', 'image/jpeg'],
    ['data:image/webp;base64,UklGRg==', 'recibo_m1.webp', 'image/webp'],
  ])('%s is saved as %s', async (url, filename, type) => {
    const file = receiptFile(url, 'm1')!;
    expect(file.filename).toBe(filename);
    expect(file.blob.type).toBe(type);
    expect(Buffer.from(await file.blob.arrayBuffer()).toString('base64')).toBe(url.split(',')[1]);
  });

  test.each([
    'javascript:alert(1)',
    'data:image/svg+xml;base64,PHN2Zz4=',
    'data:text/html;base64,PGgxPg==',
    'data:image/png,notbase64',
    'data:image/png;base64,@@@',
    '',
    null,
  ])('%j offers no download', (url) => {
    expect(receiptFile(url, 'm1')).toBeNull();
  });
});

describe('receipt text', () => {
  test.each([
    [
      'the date and the largest of 12,50, 3.20 and 15,70',
      'FECHA 07/03/2025\n12,50\n3.20\nTOTAL 15,70',
      '2025-03-07',
      '15.7',
    ],
    ['a total with grouping is read whole', 'TOTAL 1.234,56\nIVA 4.56', null, '1234.56'],
    ['grouping the other way', '01-02-2024 TOTAL 1,234.56', '2024-02-01', '1234.56'],
    ['an impossible day is passed over', '31/02/2025 then 28.02.2025', '2025-02-28', null],
    ['a two-digit year is no date', '07/03/25 10,00', null, '10'],
    ['nothing to read', 'GRACIAS POR SU VISITA', null, null],
  ])('%s', (_n, text, date, amount) => {
    expect(readReceiptDate(text)).toBe(date);
    expect(readReceiptAmount(text)).toBe(amount);
  });

  test('the default date is the local day, not the UTC one', () => {
    const zone = process.env.TZ;
    process.env.TZ = 'Europe/Madrid';
    try {
      // 00:30 on 1 March in Madrid is still 28 February in UTC.
      expect(localToday(new Date('2025-02-28T23:30:00Z'))).toBe('2025-03-01');
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });
});
