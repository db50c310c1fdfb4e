// The iCal reader: unfolding, VEVENT properties, DATE and DATE-TIME values, DURATION and
// STATUS. Pure functions over the feed's text or bytes; the entries go to the given log.
import { icalDebugLog, type ICalLogSink } from './debug-log';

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

const BLOCK_WORDS = /not available|unavailable|indisponible|blocked|closed|no disponible|bloquead/i;

/** The summary of an event that carries none. */
export const BLOCK_SUMMARY = 'Bloqueo OTA';

function hasContent(line: string): boolean {
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c > 32 && c !== 160 && c !== 0xfeff) return true;
  }
  return /\S/.test(line);
}

/** The logical lines of a feed: line ends normalised, folded lines joined, blank lines dropped. */
export function unfoldICalLines(text: string, log: ICalLogSink = icalDebugLog): string[] {
  log.logInfo('PARSE', 'Unfolding lines...', { bytes: text.length });
  const physical = text.replace(/\r\n?/g, '\n').split('\n');
  const out: string[] = [];
  for (const line of physical) {
    const c = line.charCodeAt(0);
    if (c === 32 || c === 9) {
      if (out.length > 0) out[out.length - 1] += line.slice(1);
    } else if (line.length > 0 && hasContent(line)) out.push(line);
  }
  log.logInfo('PARSE', `Unfolded into ${out.length} lines.`);
  return out;
}

const isAsciiSpace = (b: number) => b === 32 || (b >= 9 && b <= 13);

/**
 * The same unfolding over the feed's bytes, decoded as UTF-8 only once the folds are joined:
 * a fold may split a multi-byte character between two lines.
 */
export function unfoldICalBytes(bytes: Uint8Array, log: ICalLogSink = icalDebugLog): string[] {
  log.logInfo('PARSE', 'Unfolding lines...', { bytes: bytes.length });
  const out = new Uint8Array(bytes.length);
  let n = 0;
  let kept = false;
  const len = bytes.length;
  let i = 0;
  for (;;) {
    let j = i;
    while (j < len && bytes[j] !== 10 && bytes[j] !== 13) j++;
    const first = bytes[i];
    if (j > i && (first === 32 || first === 9)) {
      if (kept) {
        out.set(bytes.subarray(i + 1, j), n);
        n += j - i - 1;
      }
    } else {
      let k = i;
      while (k < j && isAsciiSpace(bytes[k])) k++;
      if (k < j) {
        if (kept) out[n++] = 10;
        out.set(bytes.subarray(i, j), n);
        n += j - i;
        kept = true;
      }
    }
    if (j >= len) break;
    i = bytes[j] === 13 && bytes[j + 1] === 10 ? j + 2 : j + 1;
  }
  const lines = n === 0 ? [] : new TextDecoder().decode(out.subarray(0, n)).split('\n').filter(hasContent);
  log.logInfo('PARSE', `Unfolded into ${lines.length} lines.`);
  return lines;
}

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The calendar date of a DTSTART or DTEND line ("YYYY-MM-DD"), as written; none for an impossible date. */
export function parseICalDate(line: string | undefined): string | undefined {
  if (line === undefined) return undefined;
  const value = line.slice(line.lastIndexOf(':') + 1);
  const m = /\d{8}/.exec(value);
  if (!m) return undefined;
  const d = m[0];
  const year = Number(d.slice(0, 4));
  const month = Number(d.slice(4, 6));
  const day = Number(d.slice(6, 8));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return undefined;
  return `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6, 8)}`;
}

/** Days of a DURATION value (weeks, days, hours and minutes; seconds and sign ignored); at least 1 when not above 0. */
export function parseICalDuration(value: string): number {
  const upper = value.toUpperCase();
  const t = upper.indexOf('T');
  const datePart = t >= 0 ? upper.slice(0, t) : upper;
  const timePart = t >= 0 ? upper.slice(t + 1) : '';
  const num = (part: string, unit: string) => Number(new RegExp(`(\\d+)${unit}`).exec(part)?.[1] ?? 0);
  const days =
    7 * num(datePart, 'W') + num(datePart, 'D') + num(timePart, 'H') / 24 + num(timePart, 'M') / 1440;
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
  raw: string[];
  uid?: string;
  summary?: string;
  description?: string;
  dtstart?: string;
  dtend?: string;
  duration?: string;
  status?: string;
  recurrenceId?: string;
  nested: number;
}

function readProperty(ev: OpenEvent, line: string): void {
  const colon = line.indexOf(':');
  if (colon < 0) return;
  const semi = line.indexOf(';');
  const key = line.slice(0, semi >= 0 && semi < colon ? semi : colon).toUpperCase();
  switch (key) {
    case 'UID':
      ev.uid = line.slice(colon + 1).trim();
      break;
    case 'SUMMARY':
      ev.summary = line.slice(colon + 1).trim();
      break;
    case 'DESCRIPTION':
      ev.description = line.slice(colon + 1).trim();
      break;
    case 'DTSTART':
      ev.dtstart = line;
      break;
    case 'DTEND':
      ev.dtend = line;
      break;
    case 'DURATION':
      ev.duration = line.slice(colon + 1);
      break;
    case 'RECURRENCE-ID':
      ev.recurrenceId = line.slice(line.lastIndexOf(':') + 1).trim();
      break;
    case 'STATUS':
    case 'METHOD': {
      const value = line
        .slice(colon + 1)
        .trim()
        .toUpperCase();
      if (value === 'CANCELLED' || value === 'CANCEL') ev.status = 'CANCELLED';
      else if (ev.status === undefined) ev.status = value;
      break;
    }
  }
}

function startsWithCi(line: string, prefix: string): boolean {
  return line.length >= prefix.length && line.slice(0, prefix.length).toUpperCase() === prefix;
}

function judge(ev: OpenEvent, log: ICalLogSink): ParsedICalEvent | null {
  let uid = ev.uid;
  if (!uid && ev.dtstart) {
    uid = `vnc-${fallbackHash(`${ev.dtstart}-${String(ev.dtend)}-${String(ev.summary)}`)}`;
    log.logWarn('PARSE', `Missing UID, generated fallback: ${uid}`);
  }
  if (!uid || !ev.dtstart) {
    log.logWarn('PARSE', `Event skipped: missing UID or DTSTART. Raw lines: ${ev.raw.length}`);
    return null;
  }
  const startDate = parseICalDate(ev.dtstart);
  let endDate = parseICalDate(ev.dtend);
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
  const event: ParsedICalEvent = {
    uid,
    summary: summary || BLOCK_SUMMARY,
    description: ev.description ?? '',
    startDate,
    endDate,
    status: ev.status,
    raw: ev.raw.join('\n'),
    eventKind: !summary || BLOCK_WORDS.test(summary) ? 'BLOCK' : 'BOOKING',
  };
  if (ev.recurrenceId) event.recurrenceId = ev.recurrenceId;
  return event;
}

/** The feed's events (text, or the bytes as downloaded). Malformed events are skipped with a log entry. */
export function parseICal(input: string | Uint8Array, log: ICalLogSink = icalDebugLog): ParsedICalEvent[] {
  log.logInfo('PARSE', 'Starting iCal parse...');
  const lines = typeof input === 'string' ? unfoldICalLines(input, log) : unfoldICalBytes(input, log);
  const events: ParsedICalEvent[] = [];
  let seen = 0;
  let current: OpenEvent | null = null;
  for (const line of lines) {
    if (line.startsWith('BEGIN:VEVENT')) {
      current = { raw: [line], nested: 0 };
      seen++;
      continue;
    }
    if (!current) continue;
    current.raw.push(line);
    if (line.startsWith('END:VEVENT')) {
      const ev = current;
      current = null;
      try {
        const kept = judge(ev, log);
        if (kept) events.push(kept);
      } catch (err) {
        const message = err instanceof Error ? err.message : String(err);
        log.logError('PARSE', `Error processing event ${String(ev.uid)}: ${message}`);
      }
      continue;
    }
    // A component nested in the event (an alarm, a time zone) lends it nothing.
    const c = line.charCodeAt(0) | 0x20;
    if (c === 0x62 /* b */ && startsWithCi(line, 'BEGIN:')) {
      current.nested++;
      continue;
    }
    if (current.nested > 0) {
      if (c === 0x65 /* e */ && startsWithCi(line, 'END:')) current.nested--;
      continue;
    }
    readProperty(current, line);
  }
  log.logInfo('PARSE', 'iCal parse finished.', {
    total: seen,
    ok: events.length,
    errors: seen - events.length,
  });
  return events;
}
