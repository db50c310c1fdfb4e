import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { onDataChanged } from '../store';
import { cancellationService } from './cancellation';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import type { ProvisionalBooking } from './proposals';

process.env.TZ = 'Europe/Madrid';

let fx: ChannelFixture;
beforeEach(async () => {
  fx = await channelFixture();
});
afterEach(() => {
  vi.useRealTimers();
});

const proposal = (over: Partial<ProvisionalBooking>): ProvisionalBooking => ({
  id: crypto.randomUUID(),
  provider: 'AIRBNB',
  source: 'EMAIL_TRIGGER',
  start_date: '2026-05-01',
  end_date: '2026-05-04',
  guest_name: 'Lucía Pérez',
  total_price: 300,
  apartment_hint: 'apt1',
  ...over,
});

async function row(id: string) {
  return (await fx.store.query('SELECT * FROM bookings WHERE id = ?', [id]))[0]!;
}

describe('proposals on booking rows', () => {
  it.each([
    ['CONFIRMED', 'confirmed', 'confirmed', 'COMPLETE', 'CONFIRMED'],
    ['PENDING_DETAILS', 'pending', 'provisional', 'PENDING', 'PENDING_DETAILS'],
    ['INQUIRY', 'pending', 'provisional', 'COMPLETE', 'INQUIRY'],
    ['HOLD', 'pending', 'provisional', 'COMPLETE', 'HOLD'],
    ['PENDING_CONFIRMATION', 'pending', 'provisional', 'COMPLETE', 'PENDING_CONFIRMATION'],
    ['CANCELLED', 'cancelled', 'provisional', 'COMPLETE', 'CANCELLED'],
    ['EXPIRED', 'cancelled', 'provisional', 'COMPLETE', 'CANCELLED'],
    ['SOMETHING_ELSE', 'pending', 'provisional', 'COMPLETE', 'SOMETHING_ELSE'],
  ])('%s is stored as %s/%s/%s and read back as %s', async (status, rowStatus, state, enrichment, readAs) => {
    const p = proposal({ status, provider_reservation_id: 'HM123' });
    await fx.store.saveProvisionalBooking(p);
    const r = await row(p.id);
    expect([r.status, r.event_state, r.enrichment_status]).toEqual([rowStatus, state, enrichment]);
    expect([r.provisional_id, r.property_id, r.traveler_id, r.external_ref, r.source]).toEqual([
      p.id,
      'prop_default',
      'placeholder',
      'HM123',
      'EMAIL_TRIGGER (AIRBNB)',
    ]);
    const read = (await fx.store.getProvisionalBookings()).find((x) => x.id === p.id)!;
    expect(read.status).toBe(readAs);
    expect(read).toMatchObject({ start_date: '2026-05-01', end_date: '2026-05-04', apartment_id: 'apt1' });
  });

  it.each([
    [{ apartment_hint: undefined }, 'apt_unknown'],
    [{ apartment_hint: 'Ático' }, 'Ático'],
    [{ apartment_hint: 'Ático', apartment_id: 'apt2' }, 'apt2'],
  ])('apartment fallbacks %o', async (over, stored) => {
    const p = proposal(over);
    await fx.store.saveProvisionalBooking(p);
    expect((await row(p.id)).apartment_id).toBe(stored);
  });

  it('derives records from rows without a usable snapshot', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const base = { property_id: 'prop1', apartment_id: 'apt1', traveler_id: 'placeholder', guests: 0 };
    await fx.store.saveBooking({
      ...base,
      id: 'block',
      check_in: '2026-06-01',
      check_out: '2026-06-03',
      status: 'blocked',
      event_kind: 'BLOCK',
      source: 'Airbnb feed',
      created_at: 30,
    });
    await fx.store.saveBooking({
      ...base,
      id: 'mail',
      check_in: '2026-06-05',
      check_out: '2026-06-07',
      status: 'confirmed',
      provisional_id: 'parse-1',
      source: 'EMAIL_TRIGGER (AIRBNB)',
      guest_name: 'Marta',
      total_price: 200,
      created_at: 20,
    });
    await fx.store.saveBooking({
      ...base,
      id: 'broken',
      check_in: '2026-06-09',
      check_out: '2026-06-10',
      status: 'cancelled',
      provisional_id: 'x',
      source: 'Booking',
      policy_snapshot: '{not json',
      created_at: 10,
    });
    await fx.store.saveBooking({
      ...base,
      id: 'real',
      check_in: '2026-07-01',
      check_out: '2026-07-02',
      guest_name: 'Ana',
      status: 'confirmed',
    });
    // a placeholder the reconciliation left (no provisional id) is one; an empty id makes none
    await fx.store.saveBooking({
      ...base,
      id: 'placeholder',
      check_in: '2026-06-12',
      check_out: '2026-06-13',
      status: 'pending',
      event_state: 'provisional',
      created_at: 5,
    });
    await fx.store.saveBooking({
      ...base,
      id: 'empty',
      check_in: '2026-06-14',
      check_out: '2026-06-15',
      status: 'confirmed',
      provisional_id: '',
      created_at: 4,
    });
    const list = await fx.store.getProvisionalBookings();
    // a block is never a proposal: it stays a block and cannot be confirmed into a stay
    expect(list.map((p) => p.id)).toEqual(['mail', 'broken', 'placeholder']);
    // The provider tests look for "Airbnb" and "Booking" exactly as written.
    expect(list[0]).toMatchObject({
      provider: 'OTHER',
      status: 'CONFIRMED',
      guest_name: 'Marta',
      total_price: 200,
      provisional_id: 'parse-1',
    });
    expect(list[1]).toMatchObject({
      provider: 'BOOKING',
      status: 'PENDING_DETAILS',
      source: 'EMAIL_TRIGGER',
      guest_name: 'Guest',
      pax_adults: 1,
      currency: 'EUR',
    });
    expect(warn).toHaveBeenCalledWith('Error parsing policy_snapshot as ProvisionalBooking');
  });

  it('stores the guarded stay while the JSON keeps the dates as given', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const p = proposal({ status: 'INQUIRY', start_date: '2026-05-04', end_date: '2026-05-02' });
    await fx.store.saveProvisionalBooking(p);
    const r = await row(p.id);
    expect([r.check_in, r.check_out]).toEqual(['2026-05-04', '2026-05-05']);
    expect(JSON.parse(String(r.policy_snapshot))).toMatchObject({
      start_date: '2026-05-04',
      end_date: '2026-05-02',
    });
    expect((await fx.store.getProvisionalBookings())[0]).toMatchObject({
      start_date: '2026-05-04',
      end_date: '2026-05-05',
    });
  });
});

describe('cancellation outcome', () => {
  const checkIn = '2026-05-10';
  const at = (iso: string) => new Date(iso).getTime();
  const custom = [
    { until_days_before: 2, refund_percent: 50 },
    { until_days_before: 7, refund_percent: 100 },
  ];
  it.each<[string, object, string, number, string]>([
    [
      'FLEXIBLE, 24 h before',
      { cancellation_policy_type: 'FLEXIBLE' },
      '2026-05-09T15:00:00',
      100,
      'Cancelación gratuita (Flexible: >24h antes).',
    ],
    [
      'FLEXIBLE, a minute less',
      { cancellation_policy_type: 'FLEXIBLE' },
      '2026-05-09T15:01:00',
      0,
      'Cancelación fuera de plazo (<24h). Sin reembolso.',
    ],
    [
      'MODERATE, five days',
      { cancellation_policy_type: 'MODERATE' },
      '2026-05-05T15:00:00',
      100,
      'Cancelación gratuita (Moderada: >5 días antes).',
    ],
    [
      'MODERATE, four days',
      { cancellation_policy_type: 'MODERATE' },
      '2026-05-06T15:00:00',
      50,
      'Cancelación tardía (Moderada: <5 días). Reembolso del 50%.',
    ],
    [
      'STRICT',
      { cancellation_policy_type: 'STRICT' },
      '2026-04-01T10:00:00',
      0,
      'Política Estricta. Sin reembolso.',
    ],
    [
      'past 15:00 of the day',
      { cancellation_policy_type: 'FLEXIBLE' },
      '2026-05-10T15:00:01',
      0,
      'La fecha de entrada ya ha pasado.',
    ],
    [
      'CUSTOM three days',
      { cancellation_policy_type: 'CUSTOM', cancellation_rules: custom },
      '2026-05-07T15:00:00',
      50,
      'Regla personalizada aplicada: Cancelación >= 2 días antes.',
    ],
    [
      'CUSTOM eight days',
      { cancellation_policy_type: 'CUSTOM', cancellation_rules: custom },
      '2026-05-02T12:00:00',
      100,
      'Regla personalizada aplicada: Cancelación >= 7 días antes.',
    ],
    [
      'CUSTOM one day',
      { cancellation_policy_type: 'CUSTOM', cancellation_rules: custom },
      '2026-05-09T15:00:00',
      0,
      'Fuera de plazo de cancelación personalizada.',
    ],
    [
      'CUSTOM without rules',
      { cancellation_policy_type: 'CUSTOM', cancellation_rules: [] },
      '2026-05-01T15:00:00',
      0,
      'Sin reglas definidas (Estricta por defecto).',
    ],
    ['unknown type', { cancellation_policy_type: 'LUNAR' }, '2026-05-01T15:00:00', 0, ''],
  ])('%s', (_name, policy, now, percent, explanation) => {
    vi.useFakeTimers();
    vi.setSystemTime(at(now));
    const out = cancellationService.getCancellationOutcome(policy as never, {
      start_date: checkIn,
      total_price: 400,
    });
    expect(out).toEqual({
      refund_percent: percent,
      refund_amount: (400 * percent) / 100,
      explanation,
      cancellation_fee: 400 - (400 * percent) / 100,
    });
  });
});

describe('web holds', () => {
  it('takes a hold with defaults and expires only pending holds whose time is up', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-05-01T10:00:00'));
    const hold = await fx.store.createWebHold({
      check_in: '2026-05-10',
      check_out: '2026-05-12',
      apartment_name: 'Ático Sol',
    });
    expect(hold).toMatchObject({
      provider: 'DIRECT_WEB',
      status: 'HOLD',
      source: 'WEB_CHECKOUT',
      guest_name: 'Web Guest',
      pax_adults: 2,
      total_price: 0,
      currency: 'EUR',
      apartment_hint: 'Ático Sol',
      expires_at: Date.now() + 15 * 60_000,
    });
    const long = await fx.store.createWebHold(
      { check_in: '2026-06-10', check_out: '2026-06-12', apartment_name: 'Ático Sol' },
      60,
    );
    const confirmed = proposal({ status: 'CONFIRMED', expires_at: 0 });
    await fx.store.saveProvisionalBooking(confirmed);
    vi.setSystemTime(new Date('2026-05-01T10:16:00'));
    expect(await fx.store.expireHolds()).toBe(0);
    expect((await row(hold.id)).status).toBe('cancelled');
    expect((await row(long.id)).status).toBe('pending');
    expect((await row(confirmed.id)).status).toBe('confirmed');
    const read = await fx.store.getProvisionalBookings();
    expect(read.find((p) => p.id === hold.id)!.status).toBe('CANCELLED');
    // The mirror event follows the cancellation.
    const mirror = (
      await fx.store.query('SELECT status FROM calendar_events WHERE booking_id = ?', [hold.id])
    )[0];
    expect(mirror?.status).toBe('cancelled');
  });

  it.each(['Ático Sol', 'apt1'])('finalises a hold named %s into a confirmed booking', async (hint) => {
    const hold = await fx.store.createWebHold({
      check_in: '2026-05-10',
      check_out: '2026-05-12',
      apartment_name: hint,
      total_price: 250,
    });
    const booking = await fx.store.finalizeWebBooking(hold.id);
    const stored = (await fx.store.getBooking(booking.id))!;
    expect(stored).toMatchObject({
      apartment_id: 'apt1',
      property_id: 'prop1',
      status: 'confirmed',
      source: 'DIRECT_WEB',
      provisional_id: hold.id,
      traveler_id: hold.id,
      payment_status: 'PENDING',
      payment_notes: 'Reserva Web Confirmada (Directa)',
    });
    const captured = JSON.parse(String(stored.policy_snapshot));
    expect(captured).toMatchObject({ policy_id: 'default_policy', mode: 'PAY_ON_ARRIVAL' });
    expect(captured.breakdown).toBeTruthy();
    expect(await fx.store.getBooking(hold.id)).toBeNull();
    const listed = (await fx.store.getProvisionalBookings()).filter((p) => p.provisional_id === hold.id);
    expect(listed).toHaveLength(1);
    expect(listed[0]).toMatchObject({ id: booking.id, status: 'CONFIRMED', policy_id: 'default_policy' });
  });

  it('refuses unknown proposals, unknown apartments and taken dates', async () => {
    await expect(fx.store.finalizeWebBooking('nope')).rejects.toThrow(
      'La reserva provisional no existe o ha expirado.',
    );
    const lost = await fx.store.createWebHold({
      check_in: '2026-05-10',
      check_out: '2026-05-12',
      apartment_name: 'Torre',
    });
    await expect(fx.store.finalizeWebBooking(lost.id)).rejects.toThrow('Apartamento no válido: Torre');
    expect((await row(lost.id)).status).toBe('pending');
    await fx.store.saveBooking({
      id: 'taken',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-11',
      check_out: '2026-05-13',
      status: 'confirmed',
      guest_name: 'Otro',
    });
    const late = await fx.store.createWebHold({
      check_in: '2026-05-10',
      check_out: '2026-05-12',
      apartment_name: 'Ático Sol',
    });
    await expect(fx.store.finalizeWebBooking(late.id)).rejects.toThrow(
      'Fechas ya no disponibles. Por favor reinicie la reserva.',
    );
    expect((await row(late.id)).status).toBe('cancelled');
  });

  it('cancelling a proposal drops the paid movements of its booking and signals', async () => {
    const p = proposal({ status: 'INQUIRY' });
    await fx.store.saveProvisionalBooking(p);
    await fx.store.saveBooking({
      id: 'made',
      property_id: 'prop1',
      apartment_id: 'apt1',
      check_in: '2026-05-01',
      check_out: '2026-05-04',
      status: 'confirmed',
      guest_name: 'Lucía',
      provisional_id: p.id,
      payments: [
        {
          id: 'pay1',
          type: 'confirmacion',
          amount: 100,
          date: '2026-04-01',
          method: 'Tarjeta',
          status: 'pagado',
        },
      ],
    });
    const paid = 'SELECT COUNT(*) n FROM accounting_movements WHERE payment_id = ?';
    expect((await fx.store.query(paid, ['pay1']))[0]!.n).toBe(1);
    const signals: unknown[] = [];
    const stop = onDataChanged((d) => signals.push(d));
    try {
      await fx.store.cancelProvisionalBooking(p.id, 'Guest asked', { refund_percent: 100 });
    } finally {
      stop();
    }
    expect((await row('made')).status).toBe('cancelled');
    expect((await row(p.id)).status).toBe('cancelled');
    expect((await fx.store.query(paid, ['pay1']))[0]!.n).toBe(0);
    expect(signals).toContainEqual(expect.objectContaining({ entity: 'bookings' }));
  });

  it('confirmWebBooking sets its rows back to pending with their derivations', async () => {
    const p = proposal({ provider: 'DIRECT_WEB', status: 'CONFIRMED' });
    await fx.store.saveProvisionalBooking(p);
    await fx.store.confirmWebBooking(p.id, { any: 'thing' });
    expect((await row(p.id)).status).toBe('pending');
    const mirror = (
      await fx.store.query('SELECT status FROM calendar_events WHERE booking_id = ?', [p.id])
    )[0];
    expect(mirror?.status).toBe('pending');
  });
});
