// The guest name and the price a feed event carries in its texts.
import { isBlockSummary } from './ical-parser';

const PLATFORM_SUFFIX = /\((?:airbnb|booking\.com|vrbo|expedia)\)/gi;
// "Reservation" before "Reserva", so the longer word goes whole.
const BOOKING_WORDS = /reservation|reserva|booking|confirmed|tentative/gi;
const NUMBER = String.raw`\d[\d.,]*`;
const CURRENCY = String.raw`(?:€|EUR|USD)`;
const AMOUNT_BEFORE_MARK = new RegExp(`(${NUMBER})\\s*${CURRENCY}`);
const AMOUNT_AFTER_MARK = new RegExp(`${CURRENCY}\\s*(${NUMBER})`);
const DECIMAL_TAIL = /^(.*\d)[.,](\d{1,2})$/;

export interface GuestAndPrice {
  guestName: string;
  price: number;
}

/** The guest a summary names; none for a block ("Airbnb (Not available)", "CLOSED - Not available"). */
export function parseGuestName(summary: string | null | undefined): string {
  if (isBlockSummary(summary)) return '';
  const name = (summary ?? '').replace(PLATFORM_SUFFIX, '').replace(BOOKING_WORDS, '').trim();
  return name.length < 3 || /^\d+$/.test(name) ? '' : name;
}

/**
 * An amount as written: the last "." or "," followed by one or two digits at the end is the
 * decimal mark; every other one groups thousands.
 */
export function readAmount(text: string): number {
  const m = DECIMAL_TAIL.exec(text);
  const value = m ? Number(`${m[1]!.replace(/[.,]/g, '')}.${m[2]!}`) : Number(text.replace(/[.,]/g, ''));
  return Number.isFinite(value) ? value : 0;
}

export function parsePrice(description: string | null | undefined): number {
  const text = description ?? '';
  const found = AMOUNT_BEFORE_MARK.exec(text) ?? AMOUNT_AFTER_MARK.exec(text);
  return found ? readAmount(found[1]!) : 0;
}

/** The guest from the summary and the price from the description; never the other way round. */
export function parseGuestAndPrice(
  summary: string | null | undefined,
  description: string | null | undefined,
): GuestAndPrice {
  return { guestName: parseGuestName(summary), price: parsePrice(description) };
}
