// Booking policies in memory and the checkout breakdown they give a booking's total.

export type PolicyScopeType = 'GLOBAL' | 'PROPERTY' | 'APARTMENT';
export type PaymentMode = 'PAY_ON_ARRIVAL' | 'FULL_PREPAY' | 'DEPOSIT_ONLY' | 'SPLIT_CUSTOM';
export type DepositType = 'PERCENT' | 'FIXED';
export type PaymentMethod = 'CARD' | 'CASH' | 'TRANSFER' | 'BIZUM';
export type SecurityDepositMethod = 'HOLD_CARD' | 'CASH' | 'TRANSFER' | 'NONE';
export type CancellationPolicyType = 'FLEXIBLE' | 'MODERATE' | 'STRICT' | 'CUSTOM';

export interface CancellationRule {
  until_days_before: number;
  refund_percent: number;
}

/** A booking policy in memory form (JSON columns parsed, the flag a boolean). */
export interface BookingPolicy {
  id: string;
  scope_type: PolicyScopeType | string;
  scope_id: string;
  currency: string;
  payment_mode: PaymentMode | string;
  deposit_type: DepositType | string;
  /** Percentage or amount; NaN or null when the editor's field is empty. */
  deposit_value: number | null;
  deposit_due: string;
  remaining_due: string;
  accepted_methods: string[];
  require_security_deposit: boolean;
  security_deposit_amount?: number | null;
  security_deposit_method: SecurityDepositMethod | string;
  cancellation_policy_type: CancellationPolicyType | string;
  cancellation_rules?: CancellationRule[] | null;
  no_show_policy?: Record<string, unknown> | null;
  created_at: number;
  updated_at: number;
  /** Hours within which a deposit that is not immediate is due (no column). */
  deposit_due_hours?: number;
  /** Days before check-in on which the rest is due (no column). */
  remaining_due_days?: number;
}

export interface ScheduleEntry {
  type: 'DEPOSIT' | 'REMAINING';
  amount: number;
  due_description: string;
}

/** Stored inside bookings as JSON: the keys keep this order. */
export interface CheckoutBreakdown {
  total: number;
  deposit: number;
  remaining: number;
  currency: string;
  schedule: ScheduleEntry[];
  summary_texts: string[];
  cancellation_text: string;
}

/** Never stored: the policy behind every scope that has none. */
export const DEFAULT_BOOKING_POLICY: Readonly<BookingPolicy> = Object.freeze({
  id: 'default_policy',
  scope_type: 'PROPERTY',
  scope_id: 'default',
  currency: 'EUR',
  payment_mode: 'PAY_ON_ARRIVAL',
  deposit_type: 'PERCENT',
  deposit_value: 0,
  deposit_due: 'IMMEDIATE',
  remaining_due: 'ON_ARRIVAL',
  accepted_methods: ['CASH', 'CARD'],
  require_security_deposit: false,
  security_deposit_method: 'HOLD_CARD',
  cancellation_policy_type: 'FLEXIBLE',
  created_at: 0,
  updated_at: 0,
});

const SECURITY_METHOD_TEXT: Record<string, string> = {
  HOLD_CARD: 'mediante retención en tarjeta',
  CASH: 'mediante en efectivo',
  TRANSFER: 'mediante por transferencia',
};

const num = (v: unknown) => String(v);

export class CheckoutService {
  /** To cents, halves upwards (1.005 → 1.01, -0.125 → -0.12). */
  round(value: number): number {
    return Math.round((value + Number.EPSILON) * 100) / 100;
  }

  computeCheckout(booking: { total_price?: number | null }, policy: BookingPolicy): CheckoutBreakdown {
    const total = this.round(Number(booking.total_price ?? 0));
    const currency = policy.currency;
    const value = policy.deposit_value as number;

    let deposit: number;
    switch (policy.payment_mode) {
      case 'FULL_PREPAY':
        deposit = total;
        break;
      case 'DEPOSIT_ONLY':
      case 'SPLIT_CUSTOM':
        deposit =
          policy.deposit_type === 'PERCENT' ? this.round(total * (value / 100)) : Math.min(total, value);
        break;
      default:
        deposit = 0;
    }
    // Never below nothing, never above the stay (a negative or oversized value).
    deposit = Math.max(0, Math.min(deposit, total));
    const remaining = this.round(total - deposit);

    const schedule: ScheduleEntry[] = [];
    const summary_texts: string[] = [];
    if (deposit > 0) {
      const immediate = policy.deposit_due === 'IMMEDIATE';
      const hours = policy.deposit_due_hours || 24;
      schedule.push({
        type: 'DEPOSIT',
        amount: deposit,
        due_description: immediate ? 'Pago inmediato para confirmar' : `Pago dentro de ${num(hours)} horas`,
      });
      summary_texts.push(
        `Se requiere un pago de ${num(deposit)} ${currency} (${immediate ? 'ahora' : 'después de reservar'}) para confirmar.`,
      );
    }
    if (remaining > 0) {
      const days = policy.remaining_due_days;
      const due =
        policy.remaining_due === 'DAYS_BEFORE_CHECKIN' && days
          ? `${num(days)} días antes de la entrada`
          : 'A la llegada';
      schedule.push({ type: 'REMAINING', amount: remaining, due_description: due });
      summary_texts.push(`El resto (${num(remaining)} ${currency}) se pagará: ${due.toLowerCase()}.`);
    }
    if (policy.require_security_deposit) {
      const amount = num(policy.security_deposit_amount ?? 0);
      const how = SECURITY_METHOD_TEXT[policy.security_deposit_method] ?? '(método de cobro no especificado)';
      summary_texts.push(`Fianza de ${amount} ${currency} requerida ${how}.`);
    }

    return {
      total,
      deposit,
      remaining,
      currency,
      schedule,
      summary_texts,
      cancellation_text: this.generateCancellationText(policy),
    };
  }

  generateCancellationText(
    policy: Pick<BookingPolicy, 'cancellation_policy_type' | 'cancellation_rules'>,
  ): string {
    switch (policy.cancellation_policy_type) {
      case 'FLEXIBLE':
        return 'Cancelación gratuita hasta 24h antes de la llegada.';
      case 'MODERATE':
        return 'Cancelación gratuita hasta 5 días antes. Después, penalización parcial.';
      case 'STRICT':
        return 'No reembolsable (o muy estricta según condiciones).';
      case 'CUSTOM': {
        const rules = policy.cancellation_rules;
        if (!Array.isArray(rules)) break;
        if (rules.length === 0) return 'Consulte las condiciones de cancelación personalizadas.';
        // The first of the largest thresholds (a stable sort of a copy).
        const top = [...rules].sort((a, b) => b.until_days_before - a.until_days_before)[0]!;
        return `Reembolso del ${num(top.refund_percent)}% cancelando hasta ${num(top.until_days_before)} días antes.`;
      }
    }
    return 'Condiciones de cancelación estándar.';
  }
}

export const checkoutService = new CheckoutService();
