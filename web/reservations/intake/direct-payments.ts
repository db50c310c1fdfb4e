// Deposit and remainder of direct bookings: their figures and the marks of what was received.
import { checkoutService, type CheckoutBreakdown } from '../../pricing';
import type { Booking } from '../booking';

export const DIRECT_SOURCES = new Set(['DIRECT_WEB', 'WEB_CHECKOUT', 'manual']);

export interface DirectPaymentFigures {
  depositAmount: number;
  remainingAmount: number;
  depositDue: string;
  remainingDue: string;
}

/** The direct bookings still in play, by check-in. */
export function directBookings(bookings: readonly Booking[]): Booking[] {
  return bookings
    .filter((b) => DIRECT_SOURCES.has(String(b.source ?? '')) && b.status !== 'cancelled')
    .sort((a, b) => String(a.check_in ?? '').localeCompare(String(b.check_in ?? '')));
}

const price = (b: Booking) => Number(b.total_price) || 0;

/** The stored breakdown of the booking's captured policy, or why there is none. */
function breakdownOf(snapshot: string): Partial<CheckoutBreakdown> | null {
  try {
    const parsed: unknown = JSON.parse(snapshot);
    const breakdown = (parsed as { breakdown?: unknown } | null)?.breakdown;
    return breakdown && typeof breakdown === 'object' ? (breakdown as Partial<CheckoutBreakdown>) : null;
  } catch (err) {
    console.warn('Invalid policy snapshot', err);
    return null;
  }
}

export function directPaymentFigures(b: Booking): DirectPaymentFigures {
  const total = price(b);
  const figures: DirectPaymentFigures = {
    depositAmount: 0,
    remainingAmount: total,
    depositDue: 'Inmediato',
    remainingDue: 'A la llegada',
  };
  if (!b.policy_snapshot) {
    figures.depositAmount = Math.round(total * 0.3 * 100) / 100;
    figures.remainingAmount = checkoutService.round(total - figures.depositAmount);
    return figures;
  }
  const breakdown = breakdownOf(b.policy_snapshot);
  if (!breakdown) return figures;
  figures.depositAmount = Number(breakdown.deposit) || 0;
  figures.remainingAmount = Number(breakdown.remaining) || 0;
  const schedule = Array.isArray(breakdown.schedule) ? breakdown.schedule : [];
  const due = (type: string) => schedule.find((e) => e?.type === type)?.due_description;
  figures.depositDue = due('DEPOSIT') || figures.depositDue;
  figures.remainingDue = due('REMAINING') || figures.remainingDue;
  return figures;
}

/** An amount with at most two decimals. */
export const formatMoney = (n: number) => String(checkoutService.round(n));

/** The UTC calendar day of a time stamp as "DD/MM/YYYY". */
export function paidDay(ms: number): string {
  const d = new Date(ms);
  const pad = (v: number) => String(v).padStart(2, '0');
  return `${pad(d.getUTCDate())}/${pad(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

export interface PaymentToggle {
  /** The question to ask before the change, when it undoes a mark. */
  confirm?: string;
  patch: Partial<Booking>;
}

export function toggleDeposit(b: Booking, now: number): PaymentToggle {
  return b.deposit_paid_at
    ? { confirm: '¿Marcar depósito como NO pagado?', patch: { deposit_paid_at: null } }
    : { patch: { deposit_paid_at: now } };
}

export function toggleRemainder(b: Booking, now: number): PaymentToggle {
  return b.remaining_paid_at
    ? {
        confirm: '¿Marcar resto como NO pagado?',
        patch: { remaining_paid_at: null, payment_status: 'PARTIAL' },
      }
    : { patch: { remaining_paid_at: now, payment_status: 'PAID' } };
}
