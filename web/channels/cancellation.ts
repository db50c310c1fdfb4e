import type { BookingPolicy } from '../pricing';
import type { CancellationOutcome } from './proposals';

const DAY_MS = 86_400_000;
// Cancellation deadlines count to the usual arrival hour of the check-in day, local time.
const ARRIVAL_HOUR = 15;

function arrivalTime(startDate: string): number {
  const [y, m, d] = startDate.split('-').map(Number) as [number, number, number];
  return new Date(y, m - 1, d, ARRIVAL_HOUR, 0, 0, 0).getTime();
}

export class CancellationService {
  getCancellationOutcome(
    policy: Pick<BookingPolicy, 'cancellation_policy_type' | 'cancellation_rules'>,
    booking: { start_date: string; total_price?: number | null },
    now: number = Date.now(),
  ): CancellationOutcome {
    const total = Number(booking.total_price ?? 0);
    const days = (arrivalTime(booking.start_date) - now) / DAY_MS;
    if (!(days >= 0)) {
      return {
        refund_percent: 0,
        refund_amount: 0,
        explanation: 'La fecha de entrada ya ha pasado.',
        cancellation_fee: total,
      };
    }
    const [percent, explanation] = refundFor(policy, days);
    const refund = (total * percent) / 100;
    return { refund_percent: percent, refund_amount: refund, explanation, cancellation_fee: total - refund };
  }
}

function refundFor(
  policy: Pick<BookingPolicy, 'cancellation_policy_type' | 'cancellation_rules'>,
  days: number,
): [number, string] {
  switch (policy.cancellation_policy_type) {
    case 'FLEXIBLE':
      return days >= 1
        ? [100, 'Cancelación gratuita (Flexible: >24h antes).']
        : [0, 'Cancelación fuera de plazo (<24h). Sin reembolso.'];
    case 'MODERATE':
      return days >= 5
        ? [100, 'Cancelación gratuita (Moderada: >5 días antes).']
        : [50, 'Cancelación tardía (Moderada: <5 días). Reembolso del 50%.'];
    case 'STRICT':
      return [0, 'Política Estricta. Sin reembolso.'];
    case 'CUSTOM': {
      const rules = policy.cancellation_rules ?? [];
      if (rules.length === 0) return [0, 'Sin reglas definidas (Estricta por defecto).'];
      const rule = [...rules]
        .sort((a, b) => b.until_days_before - a.until_days_before)
        .find((r) => days >= r.until_days_before);
      return rule
        ? [
            rule.refund_percent,
            `Regla personalizada aplicada: Cancelación >= ${String(rule.until_days_before)} días antes.`,
          ]
        : [0, 'Fuera de plazo de cancelación personalizada.'];
    }
    default:
      return [0, ''];
  }
}

export const cancellationService = new CancellationService();
