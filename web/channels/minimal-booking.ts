// A booking made from an anonymous Booking.com feed event: the feed names neither the guest
// nor the reservation, so the booking gets a locator of its own to be completed by hand.
import type { SQLiteStore } from '../store';
import { loadCheckinService } from '../guests';

type Booking = Parameters<SQLiteStore['saveBooking']>[0];

export const MINIMAL_NOTES = 'Datos limitados: Booking iCal no trae huésped/localizador';

/**
 * Gives the booking a new locator, once: its notes say why its data are limited (unless it has
 * notes). Answers whether it wrote anything.
 */
export async function giveMinimalLocator(store: SQLiteStore, booking: Booking): Promise<boolean> {
  if (await store.getBookingLocator(booking.id)) return false;
  const locator = (await loadCheckinService()).generateLocator(booking.check_in ?? '');
  booking.locator = locator;
  booking.ota = 'booking';
  if (!booking.payment_notes) booking.payment_notes = MINIMAL_NOTES;
  await store.saveBookingLocator(booking.id, locator);
  await store.saveBooking(booking);
  return true;
}
