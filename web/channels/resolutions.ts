// Settling a double booking by hand: keep one of the pair, or block the dates and cancel both.
// Each resolution marks the status as set by hand, so the next sync leaves it standing.
import type { SQLiteStore } from '../store';
import type { Booking } from './page-model';

export interface ResolutionDeps {
  store: SQLiteStore;
  saveProject: () => Promise<void>;
}

/** The booking with its `field_sources` naming its status as set by hand. */
export function withManualStatus<B extends Booking>(b: B): B {
  let sources: Record<string, unknown> = {};
  try {
    const parsed: unknown = b.field_sources ? JSON.parse(b.field_sources) : {};
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
      sources = parsed as Record<string, unknown>;
  } catch {
    // an unreadable record starts afresh
  }
  return { ...b, field_sources: JSON.stringify({ ...sources, status: 'MANUAL' }) };
}

/**
 * Keeps one booking of a pair and cancels the other. Nothing is written unless both are still
 * among the bookings given; answers whether the pair was resolved.
 */
export async function keepBooking(
  deps: ResolutionDeps,
  bookings: readonly Booking[],
  keepId: string,
  otherId: string,
): Promise<boolean> {
  const kept = bookings.find((b) => b.id === keepId);
  const other = bookings.find((b) => b.id === otherId);
  if (!kept || !other || kept === other) return false;
  await deps.store.saveBooking(withManualStatus({ ...kept, conflict_detected: false, status: 'confirmed' }));
  await deps.store.saveBooking(withManualStatus({ ...other, conflict_detected: false, status: 'cancelled' }));
  await deps.saveProject();
  return true;
}

/** Blocks the first booking's dates by hand and cancels both bookings of the pair. */
export async function blockDates(deps: ResolutionDeps, first: Booking, second: Booking): Promise<void> {
  await deps.store.saveBooking({
    id: crypto.randomUUID(),
    property_id: first.property_id,
    apartment_id: first.apartment_id,
    check_in: first.check_in,
    check_out: first.check_out,
    traveler_id: 'manual_block_user',
    status: 'confirmed',
    source: 'MANUAL',
    total_price: 0,
    guests: 0,
    created_at: Date.now(),
  });
  await deps.saveProject();
  for (const b of [first, second])
    await deps.store.saveBooking(withManualStatus({ ...b, status: 'cancelled', conflict_detected: false }));
  await deps.saveProject();
}
