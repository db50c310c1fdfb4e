import { addDaysIso, type SQLiteStore } from '../store';
import { ICAL_EXPORT_UID_DOMAIN } from './config';
import { channelProject } from './ports';

/** The booking fields an exported event is built from. */
export interface ExportedBooking {
  id: string;
  apartment_id?: string | null;
  property_id?: string | null;
  check_in?: string | null;
  check_out?: string | null;
  status?: string | null;
  source?: string | null;
  external_ref?: string | null;
  guest_name?: string | null;
}

const MAX_OCTETS = 75;
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const encoder = new TextEncoder();

/** The text without control characters; line feeds kept when asked. */
function dropControls(value: string, keepLineFeed: boolean): string {
  let out = '';
  for (const ch of value) {
    const code = ch.charCodeAt(0);
    if ((code < 0x20 || code === 0x7f) && !(keepLineFeed && code === 0x0a)) continue;
    out += ch;
  }
  return out;
}

/**
 * RFC 5545 TEXT: backslash, ";" and "," escaped, a line break as "\n" (the Unicode line and
 * paragraph separators of pasted text too: readers drop a property holding them raw), other
 * control characters dropped.
 */
export function escapeText(value: string): string {
  return dropControls(value.replace(/\r\n|[\r\u2028\u2029\u0085]/g, '\n'), true)
    .replace(/\\/g, '\\\\')
    .replace(/;/g, '\\;')
    .replace(/,/g, '\\,')
    .replace(/\n/g, '\\n');
}

const withoutControls = (value: string) => dropControls(value, false);

function isoToIcalDate(date: string | null | undefined): string | null {
  const m = ISO_DATE.exec(date ?? '');
  if (!m) return null;
  const [, y, mo, d] = m;
  const t = new Date(Date.UTC(Number(y), Number(mo) - 1, Number(d)));
  return t.getUTCFullYear() === Number(y) &&
    t.getUTCMonth() === Number(mo) - 1 &&
    t.getUTCDate() === Number(d)
    ? `${y!}${mo!}${d!}`
    : null;
}

function utcStamp(now: Date): string {
  return now
    .toISOString()
    .replace(/[-:]/g, '')
    .replace(/\.\d{3}/, '');
}

const isWebBooking = (b: ExportedBooking) => b.source === 'DIRECT_WEB' || b.source === 'WEB_CHECKOUT';

export class ICalExporter {
  constructor(private readonly getStore: () => SQLiteStore = () => channelProject().store()) {}

  /**
   * Folds a content line into pieces of at most 75 octets of UTF-8, never inside a
   * character; each continuation is a blank followed by its piece.
   */
  foldLine(line: string): string {
    if (encoder.encode(line).length <= MAX_OCTETS) return line;
    const parts: string[] = [];
    let current = '';
    let octets = 0;
    for (const ch of line) {
      const size = encoder.encode(ch).length;
      if (octets + size > MAX_OCTETS) {
        parts.push(current);
        current = '';
        octets = 0;
      }
      current += ch;
      octets += size;
    }
    parts.push(current);
    return parts.join('\r\n ');
  }

  /** The lines of the booking's event; none when its dates are not valid calendar dates. */
  createEventsForBooking(b: ExportedBooking, now: Date = new Date()): string[] {
    const start = isoToIcalDate(b.check_in);
    let end = isoToIcalDate(b.check_out);
    if (!start || !end) return [];
    // A stay that does not end after it starts is held as one night, as a booking save does.
    if (end <= start) end = isoToIcalDate(addDaysIso(b.check_in, 1));
    if (!end) return [];
    const web = isWebBooking(b);
    const reference = web ? `vn-web-${b.id}` : b.external_ref || `vn-${b.id}`;
    const summary = web ? 'Blocked' : `Reserva: ${b.guest_name || 'Guest'}`;
    const description = web ? 'Booked via Direct' : `Reserva via ${b.source || 'Manual'}`;
    return [
      'BEGIN:VEVENT',
      `DTSTAMP:${utcStamp(now)}`,
      `UID:${withoutControls(reference)}@${ICAL_EXPORT_UID_DOMAIN}`,
      `DTSTART;VALUE=DATE:${start}`,
      `DTEND;VALUE=DATE:${end}`,
      `SUMMARY:${escapeText(summary)}`,
      `DESCRIPTION:${escapeText(description)}`,
      `STATUS:${b.status === 'confirmed' ? 'CONFIRMED' : 'TENTATIVE'}`,
      'END:VEVENT',
    ];
  }

  buildIcs(calendarName: string, bookings: readonly ExportedBooking[]): string {
    const now = new Date();
    const lines = [
      'BEGIN:VCALENDAR',
      'VERSION:2.0',
      'PRODID:-//Varnelo//iCal Export 2.0//EN',
      'CALSCALE:GREGORIAN',
      'METHOD:PUBLISH',
      `X-WR-CALNAME:${escapeText(calendarName)}`,
      'X-WR-TIMEZONE:Europe/Madrid',
    ];
    for (const b of bookings) lines.push(...this.createEventsForBooking(b, now));
    lines.push('END:VCALENDAR');
    return lines.map((l) => this.foldLine(l)).join('\r\n');
  }

  /** The feed of an apartment's confirmed bookings. */
  async generateForUnit(apartmentId: string): Promise<string> {
    const bookings = (await this.getStore().getBookings()).filter(
      (b) => b.apartment_id === apartmentId && b.status === 'confirmed',
    );
    return this.buildIcs(`Unit Feed ${apartmentId}`, bookings);
  }

  /** The feed of a whole property's confirmed bookings. */
  async generate(propertyId: string): Promise<string> {
    const store = this.getStore();
    const property = (await store.getProperties()).find((p) => p.id === propertyId);
    if (!property) throw new Error(`Property ${propertyId} not found`);
    const bookings = await store.getBookings();
    const apartments = new Set((await store.getApartments(propertyId)).map((a) => a.id));
    const chosen = bookings.filter(
      (b) =>
        (b.property_id === propertyId || apartments.has(b.apartment_id ?? '')) && b.status === 'confirmed',
    );
    return this.buildIcs(`Feeds ${property.name}`, chosen);
  }
}

export const icalExporter = new ICalExporter();
