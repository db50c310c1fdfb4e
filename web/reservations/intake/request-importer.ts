// A booking request written as free text (an e-mail, a chat message) turned into a pending
// booking: dates, guest name, party and price are looked for; what is not found stays empty.
import { projectStore } from '../../pricing';
import type { SQLiteStore } from '../../store';
import type { Booking } from '../booking';
import { AMOUNT_TOKEN, parseAmount } from './amounts';
import { bookingsProject } from '../bookings/ports';
import { findDate } from './dates';

export interface ImportResult {
  success: boolean;
  message: string;
}

export interface ImporterDeps {
  store: () => SQLiteStore | null;
  activePropertyId: () => string;
  now?: () => number;
}

export interface ParsedRequest {
  check_in: string;
  check_out: string;
  guest_name: string;
  pax_total: number;
  pax_adults: number;
  pax_children: number;
  pax_infants: number;
  total_price: number;
}

const NAME = /(?:nombre|guest|huesped|huésped|cliente)[:\s]+([A-Za-zÀ-ÿ\s]+)/i;
const count = (text: string, words: string) => {
  const m = new RegExp(String.raw`(\d+)\s*(?:${words})`, 'i').exec(text);
  return m ? Number(m[1]) : 0;
};
const CURRENCY = String.raw`(?:€|euros?\b|eur\b)`;
const PRICE_AFTER = new RegExp(String.raw`(${AMOUNT_TOKEN})\s*${CURRENCY}`, 'i');
const PRICE_BEFORE = new RegExp(String.raw`${CURRENCY}\s*(${AMOUNT_TOKEN})`, 'i');

/** The fields a request's text gives. */
export function parseRequestText(text: string): ParsedRequest {
  const checkIn = findDate(text);
  const checkOut = checkIn ? findDate(text.replace(checkIn.match, '')) : null;
  const name = NAME.exec(text)?.[1]?.trim().split('\n')[0]?.trim();
  const adults = count(text, 'adultos|adulto|adults|adult');
  const children = count(text, 'niños|niño|children|child|kids|kid');
  const infants = count(text, 'bebes|bebe|infants|infant');
  let total = count(text, String.raw`personas|persona|guests|guest|total\s+pax|pax`);
  if (total === 0 && adults + children + infants > 0) total = adults + children + infants;
  const price = PRICE_AFTER.exec(text) ?? PRICE_BEFORE.exec(text);
  return {
    check_in: checkIn?.date ?? '',
    check_out: checkOut?.date ?? '',
    guest_name: name || 'Solicitud importada',
    pax_total: total,
    pax_adults: adults,
    pax_children: children,
    pax_infants: infants,
    total_price: price ? parseAmount(price[1]!) : 0,
  };
}

const message = (err: unknown) => (err instanceof Error && err.message ? err.message : 'Error desconocido.');

export class BookingRequestImporter {
  constructor(private readonly deps: ImporterDeps) {}

  /** Saves the request as a pending booking; every failure comes back as a result. */
  async import(text: string): Promise<ImportResult> {
    try {
      if (!text || !text.trim()) return { success: false, message: 'El texto está vacío.' };
      const store = this.deps.store();
      if (!store) return { success: false, message: 'No hay proyecto abierto.' };
      const parsed = parseRequestText(text);
      const now = (this.deps.now ?? Date.now)();
      const record: Booking = {
        id: `req-${now}`,
        property_id: this.deps.activePropertyId() || '',
        apartment_id: '',
        traveler_id: '',
        guest_name: parsed.guest_name,
        check_in: parsed.check_in,
        check_out: parsed.check_out,
        status: 'pending',
        source: 'manual',
        guests: Math.max(1, parsed.pax_total),
        total_price: parsed.total_price,
        payment_notes: 'Importado desde solicitud de texto',
        payments: [],
        created_at: now,
        updated_at: now,
      };
      for (const key of ['pax_total', 'pax_adults', 'pax_children', 'pax_infants'] as const)
        if (parsed[key] > 0) record[key] = parsed[key];
      await store.saveBooking(record);
      let msg = `Solicitud importada correctamente para "${parsed.guest_name}".`;
      if (!parsed.check_in) msg += ' No se detectaron fechas, revisa el registro.';
      return { success: true, message: msg };
    } catch (err) {
      return { success: false, message: message(err) };
    }
  }
}

/** The app's importer, over the open project's store. */
export function createBookingRequestImporter(
  store: () => SQLiteStore,
  activePropertyId: () => string,
): BookingRequestImporter {
  return new BookingRequestImporter({
    store: () => {
      try {
        return store();
      } catch {
        return null;
      }
    },
    activePropertyId,
  });
}

/** The one importer of the bookings page. */
export const bookingRequestImporter = createBookingRequestImporter(projectStore, () =>
  bookingsProject().activePropertyId(),
);
