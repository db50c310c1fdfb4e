import { describe, expect, it } from 'vitest';
import { checkoutService, DEFAULT_BOOKING_POLICY, type BookingPolicy } from './checkout';

const policy = (patch: Partial<BookingPolicy>): BookingPolicy => ({
  ...DEFAULT_BOOKING_POLICY,
  accepted_methods: ['CASH', 'CARD'],
  ...patch,
});
const deposit = (mode: string, type: string, value: number | null) =>
  policy({ payment_mode: mode, deposit_type: type, deposit_value: value });
const FLEX = 'Cancelación gratuita hasta 24h antes de la llegada.';

describe('checkout breakdown', () => {
  // Compared as JSON text: the breakdown is stored inside bookings, so key order matters.
  it.each<[string, number, BookingPolicy, object]>([
    [
      '30 % deposit now, rest on arrival',
      100,
      deposit('DEPOSIT_ONLY', 'PERCENT', 30),
      {
        total: 100,
        deposit: 30,
        remaining: 70,
        currency: 'EUR',
        schedule: [
          { type: 'DEPOSIT', amount: 30, due_description: 'Pago inmediato para confirmar' },
          { type: 'REMAINING', amount: 70, due_description: 'A la llegada' },
        ],
        summary_texts: [
          'Se requiere un pago de 30 EUR (ahora) para confirmar.',
          'El resto (70 EUR) se pagará: a la llegada.',
        ],
        cancellation_text: FLEX,
      },
    ],
    [
      'full prepay',
      250,
      policy({ payment_mode: 'FULL_PREPAY' }),
      {
        total: 250,
        deposit: 250,
        remaining: 0,
        currency: 'EUR',
        schedule: [{ type: 'DEPOSIT', amount: 250, due_description: 'Pago inmediato para confirmar' }],
        summary_texts: ['Se requiere un pago de 250 EUR (ahora) para confirmar.'],
        cancellation_text: FLEX,
      },
    ],
    [
      'pay on arrival',
      250,
      policy({}),
      {
        total: 250,
        deposit: 0,
        remaining: 250,
        currency: 'EUR',
        schedule: [{ type: 'REMAINING', amount: 250, due_description: 'A la llegada' }],
        summary_texts: ['El resto (250 EUR) se pagará: a la llegada.'],
        cancellation_text: FLEX,
      },
    ],
    [
      'nothing to pay, the security deposit still asked',
      0,
      policy({
        payment_mode: 'FULL_PREPAY',
        require_security_deposit: true,
        security_deposit_amount: 200,
        security_deposit_method: 'HOLD_CARD',
        currency: 'USD',
      }),
      {
        total: 0,
        deposit: 0,
        remaining: 0,
        currency: 'USD',
        schedule: [],
        summary_texts: ['Fianza de 200 USD requerida mediante retención en tarjeta.'],
        cancellation_text: FLEX,
      },
    ],
  ])('%s', (_name, total, p, expected) => {
    expect(JSON.stringify(checkoutService.computeCheckout({ total_price: total }, p))).toBe(
      JSON.stringify(expected),
    );
  });

  it.each<[string, number, BookingPolicy, number, number]>([
    ['fixed above the total', 100, deposit('DEPOSIT_ONLY', 'FIXED', 150), 100, 0],
    ['fixed with fractions, unrounded', 100, deposit('SPLIT_CUSTOM', 'FIXED', 33.333), 33.333, 66.67],
    ['33 % of 155', 155, deposit('DEPOSIT_ONLY', 'PERCENT', 33), 51.15, 103.85],
    ['a total of 1.005', 1.005, policy({ payment_mode: 'FULL_PREPAY' }), 1.01, 0],
    ['a negative percentage', 100, deposit('DEPOSIT_ONLY', 'PERCENT', -10), 0, 100],
    ['a percentage above 100', 100, deposit('DEPOSIT_ONLY', 'PERCENT', 150), 100, 0],
    ['a negative fixed value', 100, deposit('DEPOSIT_ONLY', 'FIXED', -20), 0, 100],
    ['a stored empty value reads as 0', 100, deposit('DEPOSIT_ONLY', 'PERCENT', null), 0, 100],
    ['an unknown mode', 100, policy({ payment_mode: 'LATER' }), 0, 100],
  ])('%s: deposit %s, remaining %s', (_name, total, p, dep, rest) => {
    const b = checkoutService.computeCheckout({ total_price: total }, p);
    expect([b.deposit, b.remaining]).toEqual([dep, rest]);
    expect(b.schedule.map((s) => s.amount)).toEqual([dep, rest].filter((n) => n > 0));
  });

  it('writes the due texts of a later deposit and of a rest due days before', () => {
    const later = checkoutService.computeCheckout(
      { total_price: 100 },
      {
        ...deposit('DEPOSIT_ONLY', 'PERCENT', 50),
        deposit_due: 'WITHIN_HOURS',
        remaining_due: 'DAYS_BEFORE_CHECKIN',
      },
    );
    expect(later.schedule.map((s) => s.due_description)).toEqual(['Pago dentro de 24 horas', 'A la llegada']);
    expect(later.summary_texts[0]).toBe(
      'Se requiere un pago de 50 EUR (después de reservar) para confirmar.',
    );

    const timed = checkoutService.computeCheckout(
      { total_price: 100 },
      {
        ...deposit('DEPOSIT_ONLY', 'PERCENT', 12.5),
        deposit_due: 'WITHIN_HOURS',
        deposit_due_hours: 48,
        remaining_due: 'DAYS_BEFORE_CHECKIN',
        remaining_due_days: 7,
      },
    );
    expect(timed.schedule.map((s) => s.due_description)).toEqual([
      'Pago dentro de 48 horas',
      '7 días antes de la entrada',
    ]);
    expect(timed.summary_texts).toEqual([
      'Se requiere un pago de 12.5 EUR (después de reservar) para confirmar.',
      'El resto (87.5 EUR) se pagará: 7 días antes de la entrada.',
    ]);
  });

  it('names how each security deposit is collected', () => {
    const line = (method: string) =>
      checkoutService.computeCheckout(
        { total_price: 0 },
        policy({
          require_security_deposit: true,
          security_deposit_amount: 150.5,
          security_deposit_method: method,
        }),
      ).summary_texts;
    expect([line('HOLD_CARD'), line('CASH'), line('TRANSFER'), line('NONE')]).toEqual([
      ['Fianza de 150.5 EUR requerida mediante retención en tarjeta.'],
      ['Fianza de 150.5 EUR requerida mediante en efectivo.'],
      ['Fianza de 150.5 EUR requerida mediante por transferencia.'],
      ['Fianza de 150.5 EUR requerida (método de cobro no especificado).'],
    ]);
  });

  it.each([
    [1.005, 1.01],
    [1.255, 1.26],
    [-0.125, -0.12],
    [2.675, 2.68],
    [10, 10],
  ])('round(%s) = %s', (value, rounded) => {
    expect(checkoutService.round(value)).toBe(rounded);
  });

  it.each<[string, Partial<BookingPolicy>, string]>([
    ['flexible', { cancellation_policy_type: 'FLEXIBLE' }, FLEX],
    [
      'moderate',
      { cancellation_policy_type: 'MODERATE' },
      'Cancelación gratuita hasta 5 días antes. Después, penalización parcial.',
    ],
    ['strict', { cancellation_policy_type: 'STRICT' }, 'No reembolsable (o muy estricta según condiciones).'],
    [
      'custom, the largest threshold',
      {
        cancellation_policy_type: 'CUSTOM',
        cancellation_rules: [
          { until_days_before: 7, refund_percent: 50 },
          { until_days_before: 30, refund_percent: 100 },
        ],
      },
      'Reembolso del 100% cancelando hasta 30 días antes.',
    ],
    [
      'custom, the first of equal thresholds',
      {
        cancellation_policy_type: 'CUSTOM',
        cancellation_rules: [
          { until_days_before: 14, refund_percent: 80 },
          { until_days_before: 14, refund_percent: 20 },
        ],
      },
      'Reembolso del 80% cancelando hasta 14 días antes.',
    ],
    [
      'custom without rules',
      { cancellation_policy_type: 'CUSTOM', cancellation_rules: [] },
      'Consulte las condiciones de cancelación personalizadas.',
    ],
    ['custom with no list', { cancellation_policy_type: 'CUSTOM' }, 'Condiciones de cancelación estándar.'],
    ['unknown', { cancellation_policy_type: 'OTHER' }, 'Condiciones de cancelación estándar.'],
  ])('cancellation line, %s', (_name, patch, line) => {
    const p = policy(patch);
    const rules = JSON.stringify(p.cancellation_rules);
    expect(checkoutService.generateCancellationText(p)).toBe(line);
    expect(JSON.stringify(p.cancellation_rules)).toBe(rules);
  });
});
