// The iCal reader: unfolding, VEVENT properties, DATE and DATE-TIME values, DURATION and
// STATUS, over the feed's text or bytes; the entries go to the given log. The feed is read
// once into one text, and each event's raw lines stay a slice of it. A feed too large to
// read safely is refused whole.
import { isBlockLikeText } from '../store';
import { icalDebugLog, type ICalLogSink } from './debug-log';
import { SliceClock } from './slices';

/** One event as the parser reads it. */
export interface ParsedICalEvent {
  uid: string;
  summary: string;
  description: string;
  startDate: string;
  endDate: string;
  status?: string;
  raw: string;
  eventKind: 'BOOKING' | 'BLOCK';
  /** Set on an instance of a recurring series (the series' own event has none). */
  recurrenceId?: string;
}

const MIB = 1024 * 1024;

/** The most a feed may hold before it is refused. */
export interface ICalLimits {
  maxBytes: number;
  maxLineBytes: number;
  maxEvents: number;
}

export const FEED_LIMITS: Readonly<ICalLimits> = { maxBytes: 20 * MIB, maxLineBytes: MIB, maxEvents: 50_000 };
export const NO_LIMITS: Readonly<ICalLimits> = {
  maxBytes: Infinity,
  maxLineBytes: Infinity,
  maxEvents: Infinity,
};

export type FeedRefusal = 'FEED_TOO_LARGE' | 'LINE_TOO_LONG' | 'TOO_MANY_EVENTS';

/** A feed refused whole; the message is short enough for a connection's sync log. */
export class ICalFeedRefused extends Error {
  constructor(
    readonly reason: FeedRefusal,
    message: string,
  ) {
    super(message);
    this.name = 'ICalFeedRefused';
  }
}

const megabytes = (bytes: number) => `${String(Math.round((bytes / MIB) * 10) / 10).replace('.', ',')} MB`;
const thousands = (n: number) => String(n).replace(/\B(?=(?:\d{3})+$)/g, '.');

export function feedTooLarge(limits: Pick<ICalLimits, 'maxBytes'> = FEED_LIMITS): ICalFeedRefused {
  return new ICalFeedRefused('FEED_TOO_LARGE', `Calendario rechazado: supera ${megabytes(limits.maxBytes)}`);
}
function lineTooLong(limits: ICalLimits): ICalFeedRefused {
  return new ICalFeedRefused(
    'LINE_TOO_LONG',
    `Calendario rechazado: una línea supera ${megabytes(limits.maxLineBytes)}`,
  );
}
function tooManyEvents(limits: ICalLimits): ICalFeedRefused {
  return new ICalFeedRefused(
    'TOO_MANY_EVENTS',
    `Calendario rechazado: más de ${thousands(limits.maxEvents)} eventos`,
  );
}

/** The summary of an event that carries none. */
export const BLOCK_SUMMARY = 'Bloqueo OTA';

/** Whether a feed summary marks a blocked night rather than a guest's stay. */
export function isBlockSummary(summary: string | null | undefined): boolean {
  return isBlockLikeText(summary);
}

const SP = 32;
const HT = 9;
const LF = 10;
const CR = 13;

/** Whether a piece of the bytes holds anything but blanks (spaces, controls, no-break spaces, BOMs). */
function hasContent(bytes: Uint8Array, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const b = bytes[i];
    if (b <= 32) continue;
    if (b === 0xc2 && bytes[i + 1] === 0xa0) i++;
    else if (b === 0xef && bytes[i + 1] === 0xbb && bytes[i + 2] === 0xbf) i += 2;
    else return true;
  }
  return false;
}

/** The physical lines of a piece of the bytes, ended by CR LF, LF or a lone CR. */
class PhysicalLines {
  start = 0;
  end = 0;
  private pos: number;
  private lf = -1;
  private cr = -1;

  constructor(
    private readonly bytes: Uint8Array,
    from: number,
    private readonly to: number,
  ) {
    this.pos = from;
  }

  next(): boolean {
    const { bytes, to, pos } = this;
    if (pos >= to) return false;
    if (this.lf < pos) {
      const at = bytes.indexOf(LF, pos);
      this.lf = at < 0 || at > to ? to : at;
    }
    if (this.cr < pos) {
      const at = bytes.indexOf(CR, pos);
      this.cr = at < 0 || at > to ? to : at;
    }
    this.start = pos;
    if (this.cr < this.lf) {
      this.end = this.cr;
      this.pos = this.cr + 1 === this.lf ? this.lf + 1 : this.cr + 1;
    } else {
      this.end = this.lf;
      this.pos = this.lf + 1;
    }
    return true;
  }
}

/**
 * The logical lines: a physical line that begins with a space or a tab continues the line
 * before it (without that first character), blank lines are dropped, and a continuation before
 * any line is dropped. A line is a list of pieces of the bytes; it is copied only when it was
 * folded and its text is wanted.
 */
class LogicalLines {
  /** Where the line starts and where its last piece ends in the bytes. */
  first = 0;
  last = 0;
  /** Its length in bytes, folds joined. */
  length = 0;
  readonly pieceStart: number[] = [];
  readonly pieceEnd: number[] = [];
  pieces = 0;
  private readonly physical: PhysicalLines;
  private pending = false;
  private scratch = new Uint8Array(256);

  constructor(
    readonly bytes: Uint8Array,
    from = 0,
    to = bytes.length,
  ) {
    this.physical = new PhysicalLines(bytes, from, to);
  }

  next(): boolean {
    const { physical, bytes } = this;
    if (!this.pending) {
      for (;;) {
        if (!physical.next()) return false;
        const { start, end } = physical;
        const b = start < end ? bytes[start] : -1;
        if (b !== SP && b !== HT && hasContent(bytes, start, end)) break;
      }
    }
    this.pending = false;
    this.pieceStart[0] = physical.start;
    this.pieceEnd[0] = physical.end;
    this.pieces = 1;
    this.first = physical.start;
    this.last = physical.end;
    this.length = physical.end - physical.start;
    while (physical.next()) {
      const { start, end } = physical;
      const b = start < end ? bytes[start] : -1;
      if (b === SP || b === HT) {
        this.pieceStart[this.pieces] = start + 1;
        this.pieceEnd[this.pieces] = end;
        this.pieces++;
        this.length += end - start - 1;
        this.last = end;
      } else if (hasContent(bytes, start, end)) {
        this.pending = true;
        break;
      }
    }
    return true;
  }

  /** Whether the line begins with an ASCII prefix (upper-case, compared ignoring case when asked). */
  startsWith(prefix: string, ignoreCase = false): boolean {
    const { bytes } = this;
    let k = 0;
    for (let p = 0; p < this.pieces && k < prefix.length; p++) {
      for (let i = this.pieceStart[p]; i < this.pieceEnd[p] && k < prefix.length; i++, k++) {
        let b = bytes[i];
        if (ignoreCase && b >= 97 && b <= 122) b -= 32;
        if (b !== prefix.charCodeAt(k)) return false;
      }
    }
    return k === prefix.length;
  }

  /** The line's bytes in one piece, in `buf` [`from`, `to`): the feed itself, or a copy when it was folded. */
  buf: Uint8Array = new Uint8Array(0);
  from = 0;
  to = 0;

  join(): void {
    if (this.pieces === 1) {
      this.buf = this.bytes;
      this.from = this.pieceStart[0];
      this.to = this.pieceEnd[0];
      return;
    }
    if (this.scratch.length < this.length)
      this.scratch = new Uint8Array(Math.max(this.length, this.scratch.length * 2));
    let n = 0;
    for (let p = 0; p < this.pieces; p++) {
      this.scratch.set(this.bytes.subarray(this.pieceStart[p], this.pieceEnd[p]), n);
      n += this.pieceEnd[p] - this.pieceStart[p];
    }
    this.buf = this.scratch;
    this.from = 0;
    this.to = n;
  }
}

const decoder = new TextDecoder();
const decode = (buf: Uint8Array, from: number, to: number) => decoder.decode(buf.subarray(from, to));

function allLines(bytes: Uint8Array): string[] {
  const lines = new LogicalLines(bytes);
  const out: string[] = [];
  while (lines.next()) {
    lines.join();
    out.push(decode(lines.buf, lines.from, lines.to));
  }
  return out;
}

/** An event's lines from its BEGIN to its END, unfolded, joined by line feeds; read when asked. */
function rawLines(bytes: Uint8Array, from: number, to: number): string {
  const lines = new LogicalLines(bytes, from, to);
  const out = new Uint8Array(to - from);
  let n = 0;
  while (lines.next()) {
    if (n > 0) out[n++] = LF;
    lines.join();
    out.set(lines.buf.subarray(lines.from, lines.to), n);
    n += lines.to - lines.from;
  }
  return decode(out, 0, n);
}

/** The logical lines of a feed: line ends normalised, folded lines joined, blank lines dropped. */
export function unfoldICalLines(text: string, log: ICalLogSink = icalDebugLog): string[] {
  log.logInfo('PARSE', 'Unfolding lines...', { bytes: text.length });
  const lines = allLines(new TextEncoder().encode(text));
  log.logInfo('PARSE', `Unfolded into ${lines.length} lines.`);
  return lines;
}

/** The same over the feed's bytes as downloaded; a fold may split a multi-byte character. */
export function unfoldICalBytes(bytes: Uint8Array, log: ICalLogSink = icalDebugLog): string[] {
  log.logInfo('PARSE', 'Unfolding lines...', { bytes: bytes.length });
  const lines = allLines(bytes);
  log.logInfo('PARSE', `Unfolded into ${lines.length} lines.`);
  return lines;
}

function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;
}

// A feed's dates are few against its events: each is one text, shared by every event on it.
const DATE_TEXTS = new Map<string, string | undefined>();
const DATE_TEXTS_MAX = 8192;

function dateText(d: string): string | undefined {
  if (DATE_TEXTS.has(d)) return DATE_TEXTS.get(d);
  const year = Number(d.slice(0, 4));
  const month = Number(d.slice(4, 6));
  const day = Number(d.slice(6, 8));
  const text =
    month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)
      ? undefined
      : `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6, 8)}`;
  if (DATE_TEXTS.size < DATE_TEXTS_MAX) DATE_TEXTS.set(d, text);
  return text;
}

const DAY_TEXTS = new Map<number, string | undefined>();

/** `parseICalDate` over a line's bytes [from, to), without decoding the line. */
function dateInLine(buf: Uint8Array, from: number, to: number): string | undefined {
  let i = to - 1;
  while (i >= from && buf[i] !== 58 /* : */) i--;
  let run = 0;
  let digits = 0;
  for (i = Math.max(i + 1, from); i < to; i++) {
    const b = buf[i];
    if (b < 48 || b > 57) {
      run = 0;
      digits = 0;
      continue;
    }
    digits = digits * 10 + (b - 48);
    if (++run === 8) break;
  }
  if (run < 8) return undefined;
  if (DAY_TEXTS.has(digits)) return DAY_TEXTS.get(digits);
  const text = dateText(String(digits).padStart(8, '0'));
  if (DAY_TEXTS.size < DATE_TEXTS_MAX) DAY_TEXTS.set(digits, text);
  return text;
}

/** The calendar date of a DTSTART or DTEND line ("YYYY-MM-DD"), as written; none for an impossible date. */
export function parseICalDate(line: string | undefined): string | undefined {
  if (line === undefined) return undefined;
  const value = line.slice(line.lastIndexOf(':') + 1);
  const m = /\d{8}/.exec(value);
  return m ? dateText(m[0]) : undefined;
}

/**
 * Days of a DURATION value: weeks, days, hours, minutes and seconds, the sign ignored; at
 * least 1 when not above 0. Weeks stand alone in the standard ("P1W"); some exporters write
 * them in the time part ("PT1W"), which is read the same.
 */
export function parseICalDuration(value: string): number {
  const upper = value.trim().toUpperCase();
  const t = upper.indexOf('T');
  const datePart = t >= 0 ? upper.slice(0, t) : upper;
  const timePart = t >= 0 ? upper.slice(t + 1) : '';
  const num = (part: string, unit: string) => Number(new RegExp(`(\\d+)${unit}`).exec(part)?.[1] ?? 0);
  const days =
    7 * (num(datePart, 'W') + num(timePart, 'W')) +
    num(datePart, 'D') +
    num(timePart, 'H') / 24 +
    num(timePart, 'M') / 1440 +
    num(timePart, 'S') / 86400;
  return days > 0 ? days : 1;
}

/** "YYYY-MM-DD" plus n calendar days. */
export function addDays(iso: string, n: number): string {
  const [y, m, d] = iso.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
}

/** The fallback UID's hash: h = h × 31 + code unit, signed 32-bit, absolute value in base 36. */
export function fallbackHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return Math.abs(h).toString(36);
}

interface OpenEvent {
  /** Where its BEGIN line starts in the bytes. */
  begin: number;
  lines: number;
  uid?: string;
  summary?: string;
  description?: string;
  /**
   * The DTSTART and DTEND lines: their dates, and where the line lies in the feed (its text is
   * wanted only for an event without UID), or its text when it was folded.
   */
  hasStart: boolean;
  start?: string;
  startFrom: number;
  startTo: number;
  startText?: string;
  hasEnd: boolean;
  end?: string;
  endFrom: number;
  endTo: number;
  endText?: string;
  duration?: string;
  status?: string;
  recurrenceId?: string;
  nested: number;
}

type Key =
  | 'UID'
  | 'SUMMARY'
  | 'DESCRIPTION'
  | 'DTSTART'
  | 'DTEND'
  | 'DURATION'
  | 'RECURRENCE-ID'
  | 'STATUS'
  | 'METHOD';
const KEYS: readonly Key[] = [
  'UID',
  'SUMMARY',
  'DESCRIPTION',
  'DTSTART',
  'DTEND',
  'DURATION',
  'RECURRENCE-ID',
  'STATUS',
  'METHOD',
];

/** The property key of bytes [from, to), upper-cased, when it is one the parser reads. */
function readKey(buf: Uint8Array, from: number, to: number): Key | null {
  const length = to - from;
  for (const key of KEYS) {
    if (key.length !== length) continue;
    let i = 0;
    while (i < length) {
      let b = buf[from + i];
      if (b >= 97 && b <= 122) b -= 32;
      if (b !== key.charCodeAt(i)) break;
      i++;
    }
    if (i === length) return key;
  }
  return null;
}

// Where the property name of the line being read ends: its first ":" and the first ";" before it.
let colon = -1;
let semi = -1;

function findNameEnd(buf: Uint8Array, from: number, to: number): void {
  colon = -1;
  semi = -1;
  for (let i = from; i < to; i++) {
    const b = buf[i];
    if (b === 58 /* : */) {
      colon = i;
      return;
    }
    if (b === 59 /* ; */ && semi < 0) semi = i;
  }
}

// Status values are few: one text each, not one per event.
const STATUS_TEXTS = new Map<string, string>();
const shared = (text: string) => {
  const known = STATUS_TEXTS.get(text);
  if (known !== undefined) return known;
  if (STATUS_TEXTS.size < 64) STATUS_TEXTS.set(text, text);
  return text;
};

function readProperty(ev: OpenEvent, lines: LogicalLines): void {
  // The name almost always lies in the line's first piece; a folded line is joined only when
  // its value is wanted (or its name was folded).
  let buf = lines.bytes;
  let from = lines.pieceStart[0];
  let to = lines.pieceEnd[0];
  findNameEnd(buf, from, to);
  if (colon < 0 && lines.pieces > 1) {
    lines.join();
    ({ buf, from, to } = lines);
    findNameEnd(buf, from, to);
  }
  if (colon < 0) return;
  const key = readKey(buf, from, semi >= 0 ? semi : colon);
  if (!key) return;
  if (lines.pieces > 1 && buf === lines.bytes) {
    lines.join();
    ({ buf, from, to } = lines);
    findNameEnd(buf, from, to);
  }
  const valueFrom = colon + 1;
  const folded = buf !== lines.bytes;
  switch (key) {
    case 'UID':
      ev.uid = decode(buf, valueFrom, to).trim();
      break;
    case 'SUMMARY':
      ev.summary = decode(buf, valueFrom, to).trim();
      break;
    case 'DESCRIPTION':
      ev.description = decode(buf, valueFrom, to).trim();
      break;
    case 'DTSTART':
      ev.hasStart = true;
      ev.start = dateInLine(buf, from, to);
      ev.startFrom = from;
      ev.startTo = to;
      ev.startText = folded ? decode(buf, from, to) : undefined;
      break;
    case 'DTEND':
      ev.hasEnd = true;
      ev.end = dateInLine(buf, from, to);
      ev.endFrom = from;
      ev.endTo = to;
      ev.endText = folded ? decode(buf, from, to) : undefined;
      break;
    case 'DURATION':
      ev.duration = decode(buf, valueFrom, to);
      break;
    case 'RECURRENCE-ID': {
      const line = decode(buf, from, to);
      ev.recurrenceId = line.slice(line.lastIndexOf(':') + 1).trim();
      break;
    }
    case 'STATUS':
    case 'METHOD': {
      const status = decode(buf, valueFrom, to).trim().toUpperCase();
      if (status === 'CANCELLED' || status === 'CANCEL') ev.status = 'CANCELLED';
      else if (ev.status === undefined) ev.status = shared(status);
      break;
    }
  }
}

/** A kept event; its raw lines are read from the feed when asked, not held as a copy. */
class FeedEvent implements ParsedICalEvent {
  uid: string;
  summary: string;
  description: string;
  startDate: string;
  endDate: string;
  status?: string;
  eventKind: 'BOOKING' | 'BLOCK';
  recurrenceId?: string;
  readonly #bytes: Uint8Array;
  readonly #begin: number;
  readonly #end: number;

  constructor(fields: Omit<ParsedICalEvent, 'raw'>, bytes: Uint8Array, begin: number, end: number) {
    this.uid = fields.uid;
    this.summary = fields.summary;
    this.description = fields.description;
    this.startDate = fields.startDate;
    this.endDate = fields.endDate;
    this.status = fields.status;
    this.eventKind = fields.eventKind;
    if (fields.recurrenceId) this.recurrenceId = fields.recurrenceId;
    this.#bytes = bytes;
    this.#begin = begin;
    this.#end = end;
  }

  get raw(): string {
    return rawLines(this.#bytes, this.#begin, this.#end);
  }
}

function judge(ev: OpenEvent, bytes: Uint8Array, end: number, log: ICalLogSink): ParsedICalEvent | null {
  let uid = ev.uid;
  if (!uid && ev.hasStart) {
    const start = ev.startText ?? decode(bytes, ev.startFrom, ev.startTo);
    const end = ev.hasEnd ? (ev.endText ?? decode(bytes, ev.endFrom, ev.endTo)) : undefined;
    uid = `vnc-${fallbackHash(`${start}-${String(end)}-${String(ev.summary)}`)}`;
    log.logWarn('PARSE', `Missing UID, generated fallback: ${uid}`);
  }
  if (!uid || !ev.hasStart) {
    log.logWarn('PARSE', `Event skipped: missing UID or DTSTART. Raw lines: ${ev.lines}`);
    return null;
  }
  const startDate = ev.start;
  let endDate = ev.end;
  if (!endDate && ev.duration !== undefined && startDate) {
    endDate = addDays(startDate, Math.ceil(parseICalDuration(ev.duration)));
  }
  if (!startDate) {
    log.logWarn('PARSE', `Event skipped: missing dates. UID: ${String(ev.uid)}`);
    return null;
  }
  if (!endDate) endDate = addDays(startDate, 1);
  else if (endDate <= startDate) {
    log.logWarn('PARSE', `End not after start, one night kept. UID: ${uid}`);
    endDate = addDays(startDate, 1);
  }
  const summary = ev.summary ?? '';
  return new FeedEvent(
    {
      uid,
      summary: summary || BLOCK_SUMMARY,
      description: ev.description ?? '',
      startDate,
      endDate,
      status: ev.status,
      eventKind: isBlockSummary(summary) ? 'BLOCK' : 'BOOKING',
      recurrenceId: ev.recurrenceId,
    },
    bytes,
    ev.begin,
    end,
  );
}

const CHECK_EVERY = 1024;

/**
 * The reading itself, as steps: it pauses (yields) every so many lines so that a caller can
 * give the page its turn. Throws `ICalFeedRefused` before any event is read when the feed
 * breaks a limit.
 */
function* readFeed(
  input: string | Uint8Array,
  log: ICalLogSink,
  limits: ICalLimits,
  events: ParsedICalEvent[],
): Generator<void, void, void> {
  log.logInfo('PARSE', 'Starting iCal parse...');
  // Characters are never more than bytes: a text this long is over the limit in bytes too.
  if (input.length > limits.maxBytes) throw feedTooLarge(limits);
  log.logInfo('PARSE', 'Unfolding lines...', { bytes: input.length });
  const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : input;
  if (bytes.length > limits.maxBytes) throw feedTooLarge(limits);
  yield;

  // First pass: the limits and the line count, before anything is kept.
  let lines = new LogicalLines(bytes);
  let lineCount = 0;
  let eventCount = 0;
  while (lines.next()) {
    if (lines.length > limits.maxLineBytes) throw lineTooLong(limits);
    if (lines.startsWith('BEGIN:VEVENT') && ++eventCount > limits.maxEvents) throw tooManyEvents(limits);
    if (++lineCount % CHECK_EVERY === 0) yield;
  }
  log.logInfo('PARSE', `Unfolded into ${lineCount} lines.`);

  let seen = 0;
  let done = 0;
  let current: OpenEvent | null = null;
  lines = new LogicalLines(bytes);
  while (lines.next()) {
    if (++done % CHECK_EVERY === 0) yield;
    const c = bytes[lines.first] | 0x20;
    if (c === 0x62 /* b */ && lines.startsWith('BEGIN:VEVENT')) {
      current = {
        begin: lines.first,
        lines: 1,
        nested: 0,
        hasStart: false,
        startFrom: 0,
        startTo: 0,
        hasEnd: false,
        endFrom: 0,
        endTo: 0,
      };
      seen++;
      continue;
    }
    if (!current) continue;
    current.lines++;
    if (c === 0x65 /* e */ && lines.startsWith('END:VEVENT')) {
      const ev = current;
      const end = lines.last;
      current = null;
      try {
        const kept = judge(ev, bytes, end, log);
        if (kept) events.push(kept);
      } catch (err) {
        const message = err instanceof Error ? err.message : String(err);
        log.logError('PARSE', `Error processing event ${String(ev.uid)}: ${message}`);
      }
      continue;
    }
    // A component nested in the event (an alarm, a time zone) lends it nothing.
    if (c === 0x62 && lines.startsWith('BEGIN:', true)) {
      current.nested++;
      continue;
    }
    if (current.nested > 0) {
      if (c === 0x65 && lines.startsWith('END:', true)) current.nested--;
      continue;
    }
    readProperty(current, lines);
  }
  log.logInfo('PARSE', 'iCal parse finished.', {
    total: seen,
    ok: events.length,
    errors: seen - events.length,
  });
}

/**
 * The feed's events (text, or the bytes as downloaded), at once. Malformed events are skipped
 * with a log entry; a feed over the limits is refused with `ICalFeedRefused`.
 */
export function parseICal(
  input: string | Uint8Array,
  log: ICalLogSink = icalDebugLog,
  limits: ICalLimits = FEED_LIMITS,
): ParsedICalEvent[] {
  const events: ParsedICalEvent[] = [];
  const steps = readFeed(input, log, limits, events);
  while (!steps.next().done);
  return events;
}

/** The same reading in slices: the page gets its turn whenever a slice is used up. */
export async function parseICalInSlices(
  input: string | Uint8Array,
  log: ICalLogSink = icalDebugLog,
  limits: ICalLimits = FEED_LIMITS,
  clock: SliceClock = new SliceClock(),
): Promise<ParsedICalEvent[]> {
  const events: ParsedICalEvent[] = [];
  const steps = readFeed(input, log, limits, events);
  while (!steps.next().done) await clock.tick();
  return events;
}
