import { describe, expect, it } from 'vitest';
import type { Booking } from '../booking';
import {
  markedPaid,
  bookingFormFrom,
  buildBookingRecord,
  editPatch,
  newBookingForm,
  type BookingFormValues,
} from './form';

let n = 0;
const uuid = () => `u${++n}`;

const row: Booking = {
  id: 'bk1',
  property_id: 'prop',
  apartment_id: 'a1',
  traveler_id: null,
  check_in: '2026-03-10',
  check_out: '2026-03-13',
  status: 'confirmed',
  total_price: 480,
  guests: 2,
  source: 'AIRBNB',
  external_ref: 'HM42',
  locator: null,
  guest_name: 'Ana López',
  payment_notes: null,
  created_at: 1000,
  project_id: 'p1',
  needs_details: 0 as unknown as boolean,
  enrichment_status: 'COMPLETE',
  payments: [
    { id: 'pay1', type: 'confirmacion', amount: 100, date: '2026-03-01', method: 'Bizum', status: 'pagado' },
    { id: 'pay2', type: 'final', amount: 380, date: '', method: 'Transferencia', status: 'pendiente' },
  ],
};

const build = (f: BookingFormValues, original: Booking | null = row) =>
  buildBookingRecord(f, { editingId: original?.id ?? null, original, projectId: 'p1', now: 5000, uuid });

describe('edit patch', () => {
  it.each<[string, (f: BookingFormValues) => Partial<BookingFormValues>, Partial<Booking>]>([
    ['nothing changed', () => ({}), {}],
    ['only the notes', () => ({ payment_notes: 'Cuna' }), { payment_notes: 'Cuna' }],
    ['the price as typed', () => ({ total_price: '500.5' }), { total_price: 500.5 }],
    ['a price typed the same', () => ({ total_price: '480.00' }), {}],
    [
      'one payment line',
      (f) => ({ payments: [f.payments[0]!, { ...f.payments[1]!, status: 'pagado' }] }),
      { payments: [row.payments![0]!, { ...row.payments![1]!, status: 'pagado' }] },
    ],
    ['a locator typed', () => ({ locator: 'LOC9' }), { locator: 'LOC9' }],
    ['the dates', () => ({ check_out: '2026-03-14' }), { check_out: '2026-03-14' }],
  ])('%s', (_, change, expected) => {
    const f = bookingFormFrom(row);
    expect(editPatch(build({ ...f, ...change(f) }), row)).toEqual(expected);
  });

  it('empty and null count alike; a missing reference or locator is never given', () => {
    const bare: Booking = {
      id: 'b2',
      status: 'pending',
      total_price: 0,
      guests: 1,
      source: 'manual',
      created_at: 1,
    };
    const patch = editPatch(build(bookingFormFrom(bare), bare), bare);
    expect(Object.keys(patch).sort()).toEqual(['enrichment_status', 'payments', 'project_id']);
    expect('external_ref' in patch || 'locator' in patch).toBe(false);
  });
});

describe('built record', () => {
  it('a new booking: two pending lines, defaults, needs details for a pending Booking.com one', () => {
    const f = { ...newBookingForm('prop', uuid), source: 'BOOKING', guests: '0', total_price: 'x' };
    const rec = build(f, null);
    expect(rec).toMatchObject({
      property_id: 'prop',
      status: 'pending',
      total_price: 0,
      guests: 1,
      created_at: 5000,
      needs_details: true,
      enrichment_status: 'PENDING',
    });
    expect(rec.payments!.map((p) => [p.type, p.amount, p.method, p.status])).toEqual([
      ['confirmacion', 0, 'Transferencia', 'pendiente'],
      ['final', 0, 'Transferencia', 'pendiente'],
    ]);
    expect('external_ref' in rec).toBe(false);
  });

  it('an edit keeps the reference and creation time of the row', () => {
    const rec = build(bookingFormFrom(row));
    expect([rec.id, rec.external_ref, rec.created_at]).toEqual(['bk1', 'HM42', 1000]);
  });
});

describe('marking a payment line', () => {
  const line = (date: string) => ({
    id: 'p',
    type: 'confirmacion',
    amount: 10,
    date,
    method: 'Tarjeta',
    status: 'pendiente',
  });
  it.each([
    ['paid without a date: today', '', true, { status: 'pagado', date: '2026-05-10' }],
    ['paid with a date: kept', '2026-04-01', true, { status: 'pagado' }],
    ['back to pending: the date stays', '2026-04-01', false, { status: 'pendiente' }],
  ])('%s', (_, date, paid, patch) => {
    expect(markedPaid(line(date), paid, '2026-05-10')).toEqual(patch);
  });
});
