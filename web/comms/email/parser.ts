import { firstChars } from '../provider';
import type { Message } from '../store';
import { leadingDay, localDay, readDay } from './dates';
import {
  AIRBNB_LABELS,
  BOOKING_LABELS,
  ESCAPADA_LABELS,
  LabelledText,
  VRBO_LABELS,
  isLabelWord,
  ownValue,
  type LabelValue,
} from './labels';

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

/** The e-mail: its id, its body and, when known, when it was received (ms; dates without a year count from it). */
export type ParserMessage = Pick<Message, 'id'> & { body?: string | null; created_at?: number | null };
export interface NamedApartment {
  name?: string | null;
}

// Patterns. Labels and names count only as whole words: `word` checks the start of a label
// behind it (a check in front would run at every position of the text), `R` its end.
const word = (label: string) => `${label}(?<=(?:^|[^\\p{L}\\p{N}])${label})`;
const R = '(?![\\p{L}\\p{N}])';
const re = (source: string, flags = 'iu') => new RegExp(source, flags);
// What may stand between a label and its colon ("Reserva nº:"). Bounded, so a line full of
// labels without colons is still read in one pass.
const GAP = '[^:\\n]{0,60}';

const labels = (...list: string[]) => `(?:${list.map((l) => l.replace(/ /g, '[ \\t]+')).join('|')})`;
const AIRBNB_CODE = re(
  `${word(labels('reservation code', 'confirmation code', 'código de confirmación', 'código de reserva'))}\\s*(?:[:#-]\\s*)?([A-Za-z0-9]{5,15})${R}`,
);
const AIRBNB_CODE_SHORT = re(`${word('code')}\\s*([A-Za-z0-9]{5,15})${R}`);
// Dates anywhere in the text, read when no check-in or check-out label is found: written as
// the platform writes them, a capital and two small letters ("Oct 15, 2023", "15 Oct 2023"),
// so a flight's "DATE: 27 MAY 2016" is no stay.
const AIRBNB_DATES =
  /(?<![\p{L}\p{N}])(?:[A-Z][a-z]{2}\s\d{1,2},?\s\d{4}|\d{1,2}\s[A-Z][a-z]{2}\s\d{4})(?!\d)/gu;
// A guest named only in the subject: "Reservation confirmed - Laura García arrives Mar 13".
const AIRBNB_SUBJECT_GUEST =
  /(?:reservation|booking|reserva)\s+(?:confirmed|confirmada)\s*[-–:]\s*([^\n]{1,60}?)\s+(?:arrives|is arriving|llega)(?![\p{L}])/iu;

const BOOKING_CODE = re(
  `${word(labels('booking number', 'reservation number', 'número de reserva', 'numero de reserva', 'nº de reserva'))}\\s*(?::\\s*)?(\\d+)`,
);
const BOOKING_CODE_HASH = /#\s*([A-Za-z0-9-]+)/u;

const VRBO_CODE = re(`${word(labels('reservation id', 'id de reserva'))}\\s*(?::\\s*)?([A-Za-z0-9-]+)`);
const VRBO_DATES = /(?:\d{1,2}\s[A-Za-z]{3}\s\d{4}|\d{1,2}\/\d{1,2}\/\d{4})(?!\d)/giu;
// "Instant Booking from Laura García: …", "Reserva instantánea de Laura García: …"
const VRBO_SUBJECT_GUEST =
  /(?:(?:booking|reservation|inquiry)\s+from|reserva(?:\s+instantánea)?\s+de)\s+([^\n:]{1,60}?)\s*:/iu;

const ESCAPADA_CODE = re(`${word('reserva')}${GAP}:\\s*([A-Za-z0-9-]+)`);
const ESCAPADA_CODE_ALT = re(`${word('solicitud')}${GAP}:\\s*([A-Za-z0-9-]+)`);

export { ownValue };

const capture = (pattern: RegExp, text: string): string | undefined => {
  const value = pattern.exec(text)?.[1]?.trim();
  return value ? value : undefined;
};
// An amount after its label: a currency before, after or in brackets ("Total (EUR) €251.06",
// "Precio total: 251,06 €", "Price: CHF 1.000").
const CURRENCY = '[$€£]|[A-Za-z]{3}(?![\\p{L}])';
const AMOUNT = new RegExp(`^(?:(${CURRENCY})\\s*)?(\\d+(?:[.,]\\d+)*)(?:[ \\t]*(${CURRENCY}))?`, 'u');
const BRACKET_CURRENCY = /^(?:[$€£]|[A-Za-z]{3})$/;

type CurrencyRule = 'optional' | 'required' | 'euro after';
interface Amount {
  total: number;
  currency: string | undefined;
}

function amountOf(value: LabelValue, rule: CurrencyRule): Amount | undefined {
  const m = AMOUNT.exec(value.text);
  if (!m) return undefined;
  const bracket = value.bracket && BRACKET_CURRENCY.test(value.bracket) ? value.bracket : undefined;
  const [, before, figure, after] = m;
  if (rule === 'required' && !bracket && !before && !after) return undefined;
  if (rule === 'euro after' && !bracket && !/^(?:€|eur)$/i.test(after ?? '')) return undefined;
  const currency = bracket ?? before ?? after;
  return {
    total: readAmount(figure!),
    currency: currency && currency.length === 3 ? currency.toUpperCase() : currency,
  };
}

/**
 * A guest's name as written after its label, or none: never a label's own next word ("Guest
 * paid", "Guest name"), a count, a date, an address or another label's text.
 */
function nameOf(value: LabelValue | string): string | undefined {
  const name = (typeof value === 'string' ? value : value.text).trim();
  if (!name || name.length > 80 || !/\p{L}/u.test(name) || /^\d|[:@<>=]/u.test(name)) return undefined;
  const first = /^[\p{L}'’]+/u.exec(name)?.[0];
  if (typeof value !== 'string' && !value.separated && first && isLabelWord(first)) return undefined;
  if (leadingDay(name, '2000-01-01')) return undefined;
  return name;
}

// A name as running text gives it right after a label word ("your guest Laura García has…"):
// capitalised words, with the particles names have between them.
const RUNNING_NAME =
  /^\p{Lu}[\p{L}'’-]*(?:[ \t]+(?:(?:de|del|la|las|los|da|das|do|dos|di|van|von|der|y|e)[ \t]+)*\p{Lu}[\p{L}'’-]*){0,4}(?![\p{L}\p{N}])/u;

/**
 * The guest where the platform puts it: after its label (a colon or a line of its own), then
 * where the subject names the guest, and only then a name right after the label's word in
 * running text. A sentence after the word ("Your guest arrives. You can…") is no name.
 */
function guestOf(found: LabelledText, subjectGuest?: string): string | undefined {
  return (
    found.find('guest', (v) => (v.separated ? nameOf(v) : undefined)) ??
    nameOf(subjectGuest ?? '') ??
    found.find('guest', (v) => {
      if (v.separated) return undefined;
      const name = RUNNING_NAME.exec(v.text)?.[0];
      return name ? nameOf({ ...v, text: name }) : undefined;
    })
  );
}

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

/** The first two whole-word matches of a global pattern that `reads`; the rest of the text is not searched. */
function firstTwo(pattern: RegExp, text: string, reads: (found: string) => unknown): string[] {
  const found: string[] = [];
  for (const m of text.matchAll(pattern)) {
    if (m.index > 0 && LETTER_OR_DIGIT.test(text[m.index - 1]!)) continue;
    if (!reads(m[0])) continue;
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
    const found = new LabelledText(text, AIRBNB_LABELS);
    const code = capture(AIRBNB_CODE, text) ?? capture(AIRBNB_CODE_SHORT, text);
    const guest = guestOf(found, AIRBNB_SUBJECT_GUEST.exec(subject)?.[1]);
    const [start, end] = this.stay(found, message, () =>
      firstTwo(AIRBNB_DATES, text, readDay).map((d) => this.day(d)),
    );
    const total = found.find('amount', (v) => amountOf(v, 'optional'));
    // "inquiry" in the subject or the body, "question" anywhere; "consulta" in the subject
    const inquiry = /inquiry|question/i.test(text) || /consulta/i.test(subject);
    const missing: MissingField[] = [];
    if (!start) missing.push('start_date');
    if (!end) missing.push('end_date');
    if (!guest) missing.push('guest_name');
    if (!total) missing.push('total_price');
    return this.result('AIRBNB', message, ingestId, {
      code,
      status: inquiry ? 'INQUIRY' : 'PENDING_DETAILS',
      start,
      end,
      guest: guest ?? 'Guest',
      total: total?.total ?? 0,
      currency: this.mapSymbolToCurrency(total?.currency),
      missing,
    });
  }

  parseBooking(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const found = new LabelledText(text, BOOKING_LABELS);
    const code = capture(BOOKING_CODE, text) ?? capture(BOOKING_CODE_HASH, text);
    const named = guestOf(found);
    const guest = named && !named.toLowerCase().includes('booking.com') ? named : undefined;
    const [start, end] = this.stay(found, message);
    const price = found.find('amount', (v) => amountOf(v, 'required'));
    const notes = found.find('notes', (v) => v.text || undefined);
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
        total: price?.total ?? 0,
        currency: this.mapSymbolToCurrency(price?.currency),
        missing,
      }),
      metadata: notes ? { notes } : {},
    };
  }

  parseVrbo(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const found = new LabelledText(text, VRBO_LABELS);
    const code = capture(VRBO_CODE, text);
    const [start, end] = this.stay(found, message, () =>
      firstTwo(VRBO_DATES, text, readDay).map((d) => this.day(d)),
    );
    const guest = guestOf(found, VRBO_SUBJECT_GUEST.exec(subject)?.[1]);
    const total = found.find('amount', (v) => amountOf(v, 'optional'));
    const missing: MissingField[] = [];
    if (!start || !end) missing.push('start_date', 'end_date');
    if (!guest) missing.push('guest_name');
    return this.result('VRBO', message, ingestId, {
      code,
      status: 'PENDING_DETAILS',
      start,
      end,
      guest: guest ?? 'Guest Vrbo',
      total: total?.total ?? 0,
      currency: this.mapSymbolToCurrency(total?.currency),
      missing,
    });
  }

  parseEscapada(message: ParserMessage, subject: string, ingestId: string): RawParse {
    const body = message.body ?? '';
    const text = `${subject}\n${body}`;
    const found = new LabelledText(text, ESCAPADA_LABELS, true);
    const code = capture(ESCAPADA_CODE, text) ?? capture(ESCAPADA_CODE_ALT, text);
    const [start, end] = this.stay(found, message);
    const guest = guestOf(found);
    const total = found.find('amount', (v) => amountOf(v, 'euro after'));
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
      total: total?.total ?? 0,
      currency: 'EUR',
      missing,
    });
  }

  /**
   * Check-in and check-out from their labels; a date without a year is the first such day on
   * or after the e-mail's own date (the check-out: on or after the check-in). Without either
   * label, the platform's dates anywhere in the text, when it has such a rule.
   */
  private stay(found: LabelledText, message: ParserMessage, anywhere?: () => string[]): [string, string] {
    const received = localDay(typeof message.created_at === 'number' ? message.created_at : this.now());
    const start = found.find('check_in', (v) => leadingDay(v.text, received) ?? undefined);
    const end = found.find('check_out', (v) => leadingDay(v.text, start ?? received) ?? undefined);
    if (start || end || !anywhere) return [start ?? '', end ?? ''];
    const dates = anywhere();
    return [dates[0] ?? '', dates[1] ?? ''];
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
