import { firstChars } from '../provider';
import type { Message } from '../store';
import { readDay } from './dates';

// Booking e-mails of four platforms read into a proposal. Pure: no storage, no clock but the
// stamps. Every pattern keeps its runs apart (a run is always followed by something it cannot
// match), so matching stays linear in the text even on a body of megabytes.

export type EmailPlatform = 'AIRBNB' | 'BOOKING' | 'VRBO' | 'ESCAPADA_RURAL';
export type ParsedEmailStatus = 'INQUIRY' | 'CONFIRMED' | 'PENDING_DETAILS' | 'CANCELLED';
export type MissingField = 'start_date' | 'end_date' | 'guest_name' | 'total_price';

/** A booking e-mail as read: a provisional booking with the e-mail's own fields. */
export interface ParsedBookingEmail {
  id: string;
  provider: EmailPlatform;
  provider_reservation_id?: string;
  status: ParsedEmailStatus;
  source: 'EMAIL_TRIGGER';
  email_ingest_id: string;
  created_at: number;
  updated_at: number;
  start_date: string;
  end_date: string;
  guest_name: string;
  pax_adults: number;
  total_price: number;
  currency: string;
  missing_fields: MissingField[];
  raw_text_snippet: string;
  metadata: { notes?: string };
  check_in: string;
  check_out: string;
  platform: EmailPlatform;
  source_email_id: string;
  apartment_hint?: string;
  confidence: number;
}

/** What a platform's rule gives, before the apartment and the score. */
export type RawParse = Omit<ParsedBookingEmail, 'apartment_hint' | 'confidence'>;

export type ParserMessage = Pick<Message, 'id'> & { body?: string | null };
export interface NamedApartment {
  name?: string | null;
}

// Patterns. Labels and names count only as whole words: `word` checks the start of a label
// behind it (a check in front would run at every position of the text), `R` its end.
const word = (label: string) => `${label}(?<=(?:^|[^\\p{L}\\p{N}])${label})`;
const R = '(?![\\p{L}\\p{N}])';
const NUMBER = '(\\d+(?:[.,]\\d+)*)';
const re = (source: string, flags = 'iu') => new RegExp(source, flags);
// What may stand between a label and its colon ("Reserva nº:"). Bounded, so a line full of
// labels without colons is still read in one pass.
const GAP = '[^:\\n]{0,60}';

const AIRBNB_CODE = re(`${word('reservation code')}\\s*(?:[:#-]\\s*)?([A-Za-z0-9]{5,15})${R}`);
const AIRBNB_CODE_SHORT = re(`${word('code')}\\s*([A-Za-z0-9]{5,15})${R}`);
const AIRBNB_DATES =
  /(?<![\p{L}\p{N}])(?:[A-Z][a-z]{2}\s\d{1,2},?\s\d{4}|\d{1,2}\s[A-Z][a-z]{2}\s\d{4})(?!\d)/gu;
const TOTAL = re(`${word('total')}\\s*(?::\\s*)?(?:([$€£])\\s*)?${NUMBER}`);

const BOOKING_CODE = re(`${word('booking number')}\\s*(?::\\s*)?(\\d+)`);
const BOOKING_CODE_HASH = /#\s*([A-Za-z0-9-]+)/u;
const WORD_DATE = '[A-Za-z]+,?\\s\\d{1,2}\\s[A-Za-z]+\\s\\d{4}';
const BOOKING_CHECK_IN = re(`${word('check-in')}[:\\s]*(${WORD_DATE}|\\d{4}-\\d{1,2}-\\d{1,2})`);
const BOOKING_CHECK_OUT = re(`${word('check-out')}[:\\s]*(${WORD_DATE}|\\d{4}-\\d{1,2}-\\d{1,2})`);
const BOOKING_PRICE = re(`${word('price')}\\s*(?::\\s*)?([A-Za-z]{3}|[$€£])\\s*${NUMBER}`);

const VRBO_CODE = re(`${word('reservation id')}\\s*(?::\\s*)?([A-Za-z0-9-]+)`);
const VRBO_DATES = /(?:\d{1,2}\s[A-Za-z]{3}\s\d{4}|\d{1,2}\/\d{1,2}\/\d{4})(?!\d)/gu;

const ESCAPADA_CODE = re(`${word('reserva')}${GAP}:\\s*([A-Za-z0-9-]+)`);
const ESCAPADA_CODE_ALT = re(`${word('solicitud')}${GAP}:\\s*([A-Za-z0-9-]+)`);
const ESCAPADA_CHECK_IN = re(`${word('fecha entrada')}${GAP}:[ \\t]*(\\d{1,2}/\\d{1,2}/\\d{4})(?!\\d)`);
const ESCAPADA_CHECK_OUT = re(`${word('fecha salida')}${GAP}:[ \\t]*(\\d{1,2}/\\d{1,2}/\\d{4})(?!\\d)`);
const ESCAPADA_TOTAL = re(`${word('importe total')}${GAP}:[ \\t]*${NUMBER}[ \\t]*(?:€|eur${R})`);

/** A label followed by the rest of its line (the colon and the blanks around it optional). */
const lineAfter = (label: string, marks = ':') =>
  re(`${word(label)}${R}[ \\t]*(?:[${marks}][ \\t]*)?([^\\n]+)`);
const AIRBNB_GUEST = lineAfter('guest', ':#\\-');
const AIRBNB_ARRIVE = lineAfter('arrive', ':#\\-');
const BOOKING_GUEST = lineAfter('guest');
const BOOKING_NOTES = lineAfter('notes');
const VRBO_GUEST = lineAfter('guest name');
const VRBO_TRAVELER = lineAfter('traveler');
const ESCAPADA_GUEST = re(`${word('nombre cliente')}${GAP}:([^\\n]+)`);

// Where another label starts on the same line: ". " then a few words and a colon.
const NEXT_LABEL = /^[\p{L}][\p{L}\p{N} _-]{0,40}:/u;

/** A label's value: it ends at the line's end, or before ". " and the next label of the line. */
export function ownValue(rest: string): string {
  let from = 0;
  for (;;) {
    const at = rest.indexOf('. ', from);
    if (at < 0) break;
    let next = at + 2;
    while (rest[next] === ' ') next++;
    if (NEXT_LABEL.test(rest.slice(next, next + 48))) return rest.slice(0, at).trim();
    from = at + 1;
  }
  return rest.trim();
}

const capture = (pattern: RegExp, text: string): string | undefined => {
  const value = pattern.exec(text)?.[1]?.trim();
  return value ? value : undefined;
};
const labelled = (pattern: RegExp, text: string): string | undefined => {
  const rest = pattern.exec(text)?.[1];
  if (rest === undefined) return undefined;
  const value = ownValue(rest);
  return value ? value : undefined;
};

/**
 * The amount as written: digits with single "." or "," between groups; the last mark is the
 * decimal one when one or two digits end the number ("450,00", "1.250,50", "$1,250.50").
 */
export function readAmount(written: string): number {
  const decimals = /[.,](\d{1,2})$/.exec(written);
  const whole = (decimals ? written.slice(0, decimals.index) : written).replace(/[.,]/g, '');
  const value = Number(decimals ? `${whole}.${decimals[1]}` : whole);
  return Number.isFinite(value) ? value : 0;
}

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

/** The first two whole-word matches of a global pattern; the rest of the text is not searched. */
function firstTwo(pattern: RegExp, text: string): string[] {
  const found: string[] = [];
  for (const m of text.matchAll(pattern)) {
    if (m.index > 0 && LETTER_OR_DIGIT.test(text[m.index - 1]!)) continue;
    found.push(m[0]);
    if (found.length === 2) break;
  }
  return found;
}

const escapeRe = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Whether the name occurs in the text as a whole word, in any letter case. */
function holdsWord(text: string, name: string): boolean {
  const pattern = new RegExp(escapeRe(name), 'giu');
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    const before = m.index > 0 ? text[m.index - 1]! : '';
    const after = text[m.index + m[0].length] ?? '';
    if (!LETTER_OR_DIGIT.test(before) && !LETTER_OR_DIGIT.test(after)) return true;
    pattern.lastIndex = m.index + 1;
  }
  return false;
}

export class EmailParser {
  constructor(
    private readonly newId: () => string = () => crypto.randomUUID(),
    private readonly now: () => number = Date.now,
  ) {}

  async parseBookingEmail(
    message: ParserMessage,
    subject: string,
    ingestId: string,
    apartments: readonly NamedApartment[] = [],
  ): Promise<ParsedBookingEmail | null> {
    return this.parse(message, subject, ingestId, apartments);
  }

  /** The synchronous body of `parseBookingEmail`. */
  parse(
    message: ParserMessage,
    subject: string,
    ingestId: string,
    apartments: readonly NamedApartment[] = [],
  ): ParsedBookingEmail | null {
    const body = message.body ?? '';
    const platform = this.detectProvider(subject, body);
    if (!platform) return null;
    console.log(`[EmailParser] Detected provider ${platform} for email ${message.id}`);
    const rules = {
      AIRBNB: this.parseAirbnb,
      BOOKING: this.parseBooking,
      VRBO: this.parseVrbo,
      ESCAPADA_RURAL: this.parseEscapada,
    } as const;
    const raw: ParsedBookingEmail = {
      ...rules[platform].call(this, message, subject, ingestId),
      confidence: 0,
    };
    if (apartments.length) {
      const apartment = this.detectApartment(subject, body, apartments);
      if (apartment?.name) raw.apartment_hint = apartment.name;
    }
    if (raw.status !== 'INQUIRY' && raw.status !== 'CANCELLED') {
      raw.status = raw.start_date && raw.end_date && raw.apartment_hint ? 'CONFIRMED' : 'PENDING_DETAILS';
    }
    raw.confidence = this.calculateConfidence(raw);
    return raw;
  }

  // Case-blind patterns rather than lower-cased copies: on a long body a copy costs more
  // than every search.
  detectProvider(subject: string, body: string): EmailPlatform | null {
    const text = `${subject} ${body}`;
    if (/airbnb|reservation confirmed/i.test(text) || /inquiry/i.test(subject)) return 'AIRBNB';
    if (/booking\.com|booking confirmation/i.test(text)) return 'BOOKING';
    if (/vrbo|homeaway/i.test(text)) return 'VRBO';
    if (/escapada/i.test(text)) return 'ESCAPADA_RURAL';
    return null;
  }

  /** The apartment whose name the e-mail holds as a whole word: the longest, then list order. */
  detectApartment<A extends NamedApartment>(
    subject: string,
    body: string,
    apartments: readonly A[],
  ): A | null {
    const text = `${subject} ${body}`;
    let best: A | null = null;
    let bestLength = 0;
    for (const apartment of apartments) {
      const name = (apartment.name ?? '').trim();
      if (!name || name.length <= bestLength) continue;
      if (holdsWord(text, name)) {
        best = apartment;
        bestLength = name.length;
      }
    }
    return best;
  }

  parseAirbnb(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const code = capture(AIRBNB_CODE, text) ?? capture(AIRBNB_CODE_SHORT, text);
    const guest = labelled(AIRBNB_GUEST, text) ?? labelled(AIRBNB_ARRIVE, text);
    const dates = firstTwo(AIRBNB_DATES, text).map((d) => this.day(d));
    const total = TOTAL.exec(text);
    // "inquiry" in the subject or the body, "question" anywhere
    const inquiry = /inquiry|question/i.test(text);
    const missing: MissingField[] = [];
    if (!dates[0]) missing.push('start_date');
    if (!dates[1]) missing.push('end_date');
    if (!guest) missing.push('guest_name');
    if (!total) missing.push('total_price');
    return this.result('AIRBNB', message, ingestId, {
      code,
      status: inquiry ? 'INQUIRY' : 'PENDING_DETAILS',
      start: dates[0] ?? '',
      end: dates[1] ?? '',
      guest: guest ?? 'Guest',
      total: total ? readAmount(total[2]!) : 0,
      currency: this.mapSymbolToCurrency(total?.[1]),
      missing,
    });
  }

  parseBooking(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const code = capture(BOOKING_CODE, text) ?? capture(BOOKING_CODE_HASH, text);
    const found = labelled(BOOKING_GUEST, text);
    const guest = found && !found.toLowerCase().includes('booking.com') ? found : undefined;
    const start = this.day(capture(BOOKING_CHECK_IN, text));
    const end = this.day(capture(BOOKING_CHECK_OUT, text));
    const price = BOOKING_PRICE.exec(text);
    const notes = labelled(BOOKING_NOTES, text);
    const missing: MissingField[] = [];
    if (!start) missing.push('start_date');
    if (!end) missing.push('end_date');
    if (!guest) missing.push('guest_name');
    if (!price) missing.push('total_price');
    return {
      ...this.result('BOOKING', message, ingestId, {
        code,
        status: 'PENDING_DETAILS',
        start,
        end,
        guest: guest ?? 'Guest Booking.com',
        total: price ? readAmount(price[2]!) : 0,
        currency: this.mapSymbolToCurrency(price?.[1]),
        missing,
      }),
      metadata: notes ? { notes } : {},
    };
  }

  parseVrbo(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const code = capture(VRBO_CODE, text);
    const dates = firstTwo(VRBO_DATES, text).map((d) => this.day(d));
    const guest = labelled(VRBO_GUEST, text) ?? labelled(VRBO_TRAVELER, text);
    const total = TOTAL.exec(text);
    const missing: MissingField[] = [];
    if (!dates[0] || !dates[1]) missing.push('start_date', 'end_date');
    if (!guest) missing.push('guest_name');
    return this.result('VRBO', message, ingestId, {
      code,
      status: 'PENDING_DETAILS',
      start: dates[0] ?? '',
      end: dates[1] ?? '',
      guest: guest ?? 'Guest Vrbo',
      total: total ? readAmount(total[2]!) : 0,
      currency: this.mapSymbolToCurrency(total?.[1]),
      missing,
    });
  }

  parseEscapada(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const code = capture(ESCAPADA_CODE, text) ?? capture(ESCAPADA_CODE_ALT, text);
    const start = this.day(capture(ESCAPADA_CHECK_IN, text));
    const end = this.day(capture(ESCAPADA_CHECK_OUT, text));
    const guest = labelled(ESCAPADA_GUEST, text);
    const total = ESCAPADA_TOTAL.exec(text);
    const missing: MissingField[] = [];
    if (!start) missing.push('start_date');
    if (!end) missing.push('end_date');
    if (!guest) missing.push('guest_name');
    return this.result('ESCAPADA_RURAL', message, ingestId, {
      code,
      status: 'PENDING_DETAILS',
      start,
      end,
      guest: guest ?? 'Guest EscapadaRural',
      total: total ? readAmount(total[1]!) : 0,
      currency: 'EUR',
      missing,
    });
  }

  /** 1, less a tenth per missing field and two more without a reservation code; never below 0. */
  calculateConfidence(
    result: Pick<ParsedBookingEmail, 'missing_fields' | 'provider_reservation_id'>,
  ): number {
    const tenths = 10 - result.missing_fields.length - (result.provider_reservation_id ? 0 : 2);
    return Math.max(0, tenths) / 10;
  }

  /** "YYYY-MM-DD" for a text naming a calendar day; any other text comes back as it is. */
  normalizeDate(text: string): string {
    try {
      return readDay(text) ?? text;
    } catch {
      return text;
    }
  }

  mapSymbolToCurrency(symbol: string | null | undefined): string {
    if (!symbol) return 'EUR';
    if (symbol === '$') return 'USD';
    if (symbol === '€') return 'EUR';
    if (symbol === '£') return 'GBP';
    return symbol;
  }

  /** A captured date as "YYYY-MM-DD"; "" when it names no calendar day (counted as not found). */
  private day(text: string | undefined): string {
    return text ? (readDay(text) ?? '') : '';
  }

  private result(
    platform: EmailPlatform,
    message: ParserMessage,
    ingestId: string,
    found: {
      code: string | undefined;
      status: ParsedEmailStatus;
      start: string;
      end: string;
      guest: string;
      total: number;
      currency: string;
      missing: MissingField[];
    },
  ): RawParse {
    const now = this.now();
    return {
      id: this.newId(),
      provider: platform,
      // absent, not undefined, when no code was found
      ...(found.code ? { provider_reservation_id: found.code } : {}),
      status: found.status,
      source: 'EMAIL_TRIGGER',
      email_ingest_id: ingestId,
      created_at: now,
      updated_at: now,
      start_date: found.start,
      end_date: found.end,
      guest_name: found.guest,
      pax_adults: 1,
      total_price: found.total,
      currency: found.currency,
      missing_fields: found.missing,
      // 500 characters never take more than 1,000 code units
      raw_text_snippet: firstChars(message.body?.slice(0, 1000), 500),
      metadata: {},
      check_in: found.start,
      check_out: found.end,
      platform,
      source_email_id: message.id,
    };
  }
}

/** The parser the e-mail provider uses for the life of the page. */
export const emailParser = new EmailParser();
