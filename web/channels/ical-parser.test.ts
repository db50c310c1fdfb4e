import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { ICalLogSink } from './debug-log';
import {
  FEED_LIMITS,
  ICalFeedRefused,
  fallbackHash,
  parseICal,
  parseICalDate,
  parseICalDuration,
  parseICalInSlices,
  unfoldICalLines,
} from './ical-parser';
import { SliceClock } from './slices';

/** A log that keeps its entries for the test to read. */
function memoryLog() {
  const entries: { level: string; message: string; details?: unknown }[] = [];
  const sink: ICalLogSink = {
    logInfo: (_s, message, details) => entries.push({ level: 'INFO', message, details }),
    logWarn: (_s, message, details) => entries.push({ level: 'WARN', message, details }),
    logError: (_s, message, details) => entries.push({ level: 'ERROR', message, details }),
  };
  return { sink, entries, warnings: () => entries.filter((e) => e.level === 'WARN').map((e) => e.message) };
}

const feed = (...events: string[][]) =>
  [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    ...events.flatMap((e) => ['BEGIN:VEVENT', ...e, 'END:VEVENT']),
    'END:VCALENDAR',
  ].join('\r\n');

const parse = (...events: string[][]) => parseICal(feed(...events), memoryLog().sink);
const publicFile = (name: string) => readFileSync(new URL(`../../public/${name}`, import.meta.url), 'utf8');

describe('the test feeds', () => {
  it.each([
    ['mock_airbnb.ics', 5],
    ['mock_booking.ics', 5],
    ['fixtures/mock_verbo.ics', 1],
    ['fixtures/mock_vrbo.ics', 2],
  ])('%s gives %i events', (name, count) => {
    expect(parseICal(publicFile(name), memoryLog().sink)).toHaveLength(count);
  });

  it('reads the Airbnb feed: dates as written, duration, cancel, one occurrence of a rule, block wording', () => {
    const events = parseICal(publicFile('mock_airbnb.ics'), memoryLog().sink);
    expect(events.map((e) => [e.startDate, e.endDate, e.status, e.eventKind])).toEqual([
      ['2026-02-28', '2026-03-01', 'CONFIRMED', 'BOOKING'],
      ['2026-03-05', '2026-03-07', 'CONFIRMED', 'BOOKING'],
      ['2026-03-10', '2026-03-12', 'CONFIRMED', 'BOOKING'],
      ['2026-03-14', '2026-03-15', 'CANCELLED', 'BOOKING'],
      ['2026-04-01', '2026-04-02', 'CONFIRMED', 'BLOCK'],
    ]);
    expect(events[0].description).toContain('\\nPhone: +34600000001');
  });

  it('skips the Vrbo event without dates with a warning', () => {
    const log = memoryLog();
    expect(parseICal(publicFile('fixtures/mock_vrbo.ics'), log.sink).map((e) => e.uid)).toEqual([
      'vrbo-res-123456',
      'vrbo-res-cancelled-789',
    ]);
    expect(log.warnings()).toEqual(['Event skipped: missing UID or DTSTART. Raw lines: 7']);
  });
});

describe('dates and durations', () => {
  it.each<[string, string[], string | null, string | null]>([
    [
      'all-day dates',
      ['DTSTART;VALUE=DATE:20260301', 'DTEND;VALUE=DATE:20260302'],
      '2026-03-01',
      '2026-03-02',
    ],
    ['a duration', ['DTSTART;VALUE=DATE:20260312', 'DURATION:P3D'], '2026-03-12', '2026-03-15'],
    ['no end, no duration', ['DTSTART;VALUE=DATE:20260312'], '2026-03-12', '2026-03-13'],
    ['two hours', ['DTSTART:20260312T100000', 'DURATION:PT2H'], '2026-03-12', '2026-03-13'],
    ['a week and a day', ['DTSTART:20260312', 'DURATION:P1W1D'], '2026-03-12', '2026-03-20'],
    [
      'an all-day week: seven nights',
      ['DTSTART;VALUE=DATE:20260301', 'DURATION:P1W'],
      '2026-03-01',
      '2026-03-08',
    ],
    ['two days', ['DTSTART;VALUE=DATE:20260301', 'DURATION:P2D'], '2026-03-01', '2026-03-03'],
    ['36 hours from 15:00', ['DTSTART:20260301T150000', 'DURATION:PT36H'], '2026-03-01', '2026-03-03'],
    ['a day and a half', ['DTSTART:20260301T150000', 'DURATION:P1DT12H'], '2026-03-01', '2026-03-03'],
    ['weeks in the time part', ['DTSTART;VALUE=DATE:20260301', 'DURATION:PT1W'], '2026-03-01', '2026-03-08'],
    ['in seconds', ['DTSTART;VALUE=DATE:20260301', 'DURATION:PT172800S'], '2026-03-01', '2026-03-03'],
    ['UTC at 23:00', ['DTSTART:20260101T230000Z', 'DTEND:20260102T100000Z'], '2026-01-01', '2026-01-02'],
    [
      'a TZID',
      ['DTSTART;TZID=Europe/Madrid:20260308T150000', 'DTEND;TZID=Europe/Madrid:20260310T100000'],
      '2026-03-08',
      '2026-03-10',
    ],
    ['across the year end', ['DTSTART;VALUE=DATE:20261231', 'DURATION:P2D'], '2026-12-31', '2027-01-02'],
    [
      'an end before the start: one night',
      ['DTSTART:20260310', 'DTEND:20260305'],
      '2026-03-10',
      '2026-03-11',
    ],
    ['an end on the start: one night', ['DTSTART:20260310', 'DTEND:20260310'], '2026-03-10', '2026-03-11'],
    ['month 13: skipped', ['DTSTART:20261301', 'DTEND:20261302'], null, null],
    ['30 February: skipped', ['DTSTART:20260230', 'DTEND:20260302'], null, null],
    ['no eight digits: skipped', ['DTSTART:2026-03-01'], null, null],
  ])('%s', (_name, lines, start, end) => {
    const log = memoryLog();
    const events = parseICal(feed(['UID:a', 'SUMMARY:Ana', ...lines]), log.sink);
    if (start === null) {
      expect(events).toEqual([]);
      expect(log.warnings()).toEqual(['Event skipped: missing dates. UID: a']);
    } else expect(events.map((e) => [e.startDate, e.endDate])).toEqual([[start, end]]);
  });

  it.each([
    'DTSTART;TZID=Europe/Madrid:20260308T150000',
    'DTSTART;X-FROM=20250101:20260301',
    'DTSTART:note:20260301',
    'DTSTART:2026030120270101',
    'DTSTART:x1234567 20260301',
    'DTSTART:20240229',
    'DTSTART:20230229',
    'DTSTART:20000229',
    'DTSTART:19000229',
    'DTSTART:00010101',
    'DTSTART:20261231T235959Z',
    'DTSTART:2026031',
    'DTSTART;VALUE=DATE:2026\r\n 0315',
  ])('the start of %s is what the line gives parseICalDate', (line) => {
    const [first, ...rest] = line.split('\r\n');
    const events = parseICal(feed(['UID:a', 'SUMMARY:Ana', first!, ...rest]), memoryLog().sink);
    const expected = parseICalDate(rest.reduce((joined, piece) => joined + piece.slice(1), first!));
    expect(events.map((e) => e.startDate)).toEqual(expected === undefined ? [] : [expected]);
  });

  it('reads dates and durations as the parts say', () => {
    expect(parseICalDate(undefined)).toBeUndefined();
    expect(parseICalDate('DTSTART;VALUE=DATE:20240229')).toBe('2024-02-29');
    expect(parseICalDate('DTSTART;VALUE=DATE:20250229')).toBeUndefined();
    expect(parseICalDuration('P0D')).toBe(1);
    expect(parseICalDuration('-P2DT12H30M10S')).toBeCloseTo(2 + 12 / 24 + 30 / 1440);
  });
});

describe('events', () => {
  it('a missing UID gets the same fallback on every read; a missing DTSTART skips the event', () => {
    const log = memoryLog();
    const lines = ['DTSTART:20260301', 'SUMMARY:Ana'];
    const [first] = parseICal(feed(lines), log.sink);
    const [again] = parseICal(feed(lines), memoryLog().sink);
    expect(first.uid).toBe(`vnc-${fallbackHash('DTSTART:20260301-undefined-Ana')}`);
    expect(again.uid).toBe(first.uid);
    expect(log.warnings()).toEqual([`Missing UID, generated fallback: ${first.uid}`]);
    expect(parse(['UID:x', 'SUMMARY:Ana'])).toEqual([]);
  });

  it('hashes as 31-fold signed 32-bit arithmetic in base 36', () => {
    expect(fallbackHash('')).toBe('0');
    expect(fallbackHash('a')).toBe((97).toString(36));
    // long enough to wrap past 2^31 several times
    let h = 0;
    const text = 'DTSTART;VALUE=DATE:20260301-DTEND;VALUE=DATE:20260302-Reserved';
    for (const ch of text) h = (h * 31 + ch.charCodeAt(0)) | 0;
    expect(fallbackHash(text)).toBe(Math.abs(h).toString(36));
  });

  it.each<[string, string[], string | undefined, 'confirmed' | 'cancelled']>([
    ['tentative then cancelled', ['STATUS:TENTATIVE', 'STATUS:CANCELLED'], 'CANCELLED', 'cancelled'],
    ['a METHOD of CANCEL', ['METHOD:CANCEL'], 'CANCELLED', 'cancelled'],
    ['confirmed then tentative', ['STATUS:CONFIRMED', 'STATUS:TENTATIVE'], 'CONFIRMED', 'confirmed'],
    ['no status', [], undefined, 'confirmed'],
  ])('status: %s', (_name, lines, status) => {
    const [event] = parse(['UID:a', 'DTSTART:20260301', 'SUMMARY:Ana', ...lines]);
    expect(event.status).toBe(status);
  });

  it.each([
    ['Blocked (Owner Stay)', 'BLOCK', 'Blocked (Owner Stay)'],
    ['Apartment NOT AVAILABLE', 'BLOCK', 'Apartment NOT AVAILABLE'],
    ['Indisponible', 'BLOCK', 'Indisponible'],
    ['', 'BLOCK', 'Bloqueo OTA'],
    ['Reserved', 'BOOKING', 'Reserved'],
    ['Airbnb (Not available)', 'BLOCK', 'Airbnb (Not available)'],
    ['CLOSED - Not available', 'BLOCK', 'CLOSED - Not available'],
    ['Cerrado', 'BLOCK', 'Cerrado'],
    ['No disponible', 'BLOCK', 'No disponible'],
    ['Bloqueado por el propietario', 'BLOCK', 'Bloqueado por el propietario'],
    ['Reserved - Marta', 'BOOKING', 'Reserved - Marta'],
    ['María Cerrada', 'BOOKING', 'María Cerrada'],
    ['Juan Bloqueo (Airbnb)', 'BOOKING', 'Juan Bloqueo (Airbnb)'],
    ['Bloqueo; mantenimiento caldera', 'BLOCK', 'Bloqueo; mantenimiento caldera'],
  ])('summary %j is a %s', (summary, kind, shown) => {
    const [event] = parse(['UID:a', 'DTSTART:20260301', `SUMMARY:${summary}`]);
    expect([event.eventKind, event.summary]).toEqual([kind, shown]);
  });

  it('unfolds a continuation without its space and drops blank lines', () => {
    const lines = unfoldICalLines('A:one\r\n  two\r\n\r\n\tthree\nB:x\rC:y\n', memoryLog().sink);
    expect(lines).toEqual(['A:one twothree', 'B:x', 'C:y']);
  });

  it('keeps escapes and the raw lines, unfolded', () => {
    const [event] = parse([
      'UID:a',
      'DTSTART:20260301',
      'SUMMARY:Ana',
      'DESCRIPTION:Guest: Ana\\nPhone: 1',
      'X-A:1',
    ]);
    expect(event.description).toBe('Guest: Ana\\nPhone: 1');
    expect(event.raw).toBe(
      'BEGIN:VEVENT\nUID:a\nDTSTART:20260301\nSUMMARY:Ana\nDESCRIPTION:Guest: Ana\\nPhone: 1\nX-A:1\nEND:VEVENT',
    );
  });

  it('an alarm or a time zone nested in an event lends it nothing; its lines stay raw', () => {
    const [event] = parse([
      'UID:stay-1',
      'DTSTART;VALUE=DATE:20260301',
      'DTEND;VALUE=DATE:20260304',
      'SUMMARY:Ana',
      'BEGIN:VALARM',
      'UID:alarm-1',
      'SUMMARY:Reminder',
      'DESCRIPTION:Alarm text',
      'TRIGGER:-PT15M',
      'DURATION:PT15M',
      'END:VALARM',
      'BEGIN:VTIMEZONE',
      'BEGIN:STANDARD',
      'DTSTART:19701025T030000',
      'END:STANDARD',
      'END:VTIMEZONE',
    ]);
    expect(event).toMatchObject({ uid: 'stay-1', summary: 'Ana', description: '', startDate: '2026-03-01' });
    expect(event.endDate).toBe('2026-03-04');
    expect(event.raw).toContain('SUMMARY:Reminder');
    expect(event.raw).toContain('DTSTART:19701025T030000');
  });

  it('an alarm does not give an event without dates its DTSTART', () => {
    expect(parse(['UID:a', 'SUMMARY:Ana', 'BEGIN:VALARM', 'DTSTART:20260301', 'END:VALARM'])).toEqual([]);
  });

  it('joins a fold that splits a multi-byte character (bytes decoded after unfolding)', () => {
    const bytes = new TextEncoder().encode(feed(['UID:a', 'DTSTART:20260301', 'SUMMARY:Inés Muñoz']));
    const at = bytes.indexOf(0xc3, bytes.indexOf(0x49 /* I */)); // the "é"
    const folded = new Uint8Array([...bytes.slice(0, at + 1), 13, 10, 32, ...bytes.slice(at + 1)]);
    expect(parseICal(folded, memoryLog().sink)[0].summary).toBe('Inés Muñoz');
  });

  it('an instance of a series is its own event: it neither replaces nor cancels the series', () => {
    const events = parse(
      [
        'UID:s1',
        'DTSTART;VALUE=DATE:20260301',
        'DTEND;VALUE=DATE:20260302',
        'RRULE:FREQ=WEEKLY',
        'SUMMARY:Ana',
      ],
      [
        'UID:s1',
        'RECURRENCE-ID;VALUE=DATE:20260308',
        'DTSTART;VALUE=DATE:20260308',
        'STATUS:CANCELLED',
        'SUMMARY:Ana',
      ],
    );
    expect(events.map((e) => [e.uid, e.recurrenceId, e.status])).toEqual([
      ['s1', undefined, undefined],
      ['s1', '20260308', 'CANCELLED'],
    ]);
  });

  it('drops an event left open and counts it as seen', () => {
    const log = memoryLog();
    const text =
      'BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nDTSTART:20260301\nBEGIN:VEVENT\nUID:b\nDTSTART:20260301\nEND:VEVENT\nEND:VCALENDAR';
    expect(parseICal(text, log.sink).map((e) => e.uid)).toEqual(['b']);
    expect(log.entries.at(-1)?.details).toEqual({ total: 2, ok: 1, errors: 1 });
  });
});

describe('feeds too large to read, and reading in slices', () => {
  const many = (n: number) =>
    feed(
      ...Array.from({ length: n }, (_, i) => [
        `UID:u${i}`,
        'DTSTART;VALUE=DATE:20260301',
        `SUMMARY:Ana ${i}`,
      ]),
    );
  const refusal = (run: () => unknown) => {
    try {
      run();
    } catch (err) {
      return err instanceof ICalFeedRefused ? err.reason : err;
    }
    return 'read';
  };
  const limits = (patch: Partial<typeof FEED_LIMITS>) => ({ ...FEED_LIMITS, ...patch });

  it.each<[string, string | Uint8Array, Partial<typeof FEED_LIMITS>, string]>([
    ['more events than allowed', many(4), { maxEvents: 3 }, 'TOO_MANY_EVENTS'],
    ['as many events as allowed', many(3), { maxEvents: 3 }, 'read'],
    [
      'a folded line longer than allowed once joined',
      feed(['UID:a', 'DTSTART:20260301', `DESCRIPTION:${'x'.repeat(60)}\r\n ${'y'.repeat(60)}`]),
      { maxLineBytes: 100 },
      'LINE_TOO_LONG',
    ],
    [
      'a line within the limit in bytes',
      feed(['UID:a', 'DTSTART:20260301', `SUMMARY:${'ñ'.repeat(45)}`]),
      { maxLineBytes: 100 },
      'read',
    ],
    [
      'a line over the limit in bytes, not in characters',
      feed(['UID:a', 'DTSTART:20260301', `SUMMARY:${'ñ'.repeat(50)}`]),
      { maxLineBytes: 100 },
      'LINE_TOO_LONG',
    ],
    [
      'bytes over the limit',
      new TextEncoder().encode(feed(['UID:a', 'DTSTART:20260301', `SUMMARY:${'ñ'.repeat(2100)}`])),
      { maxBytes: 4096 },
      'FEED_TOO_LARGE',
    ],
  ])('%s', (_n, input, patch, expected) => {
    expect(refusal(() => parseICal(input, memoryLog().sink, limits(patch)))).toBe(expected);
  });

  it('gives the page its turn while it reads, and reads the same', async () => {
    const text = many(3000);
    let turns = 0;
    const counting = setInterval(() => turns++, 0);
    const events = await parseICalInSlices(text, memoryLog().sink, FEED_LIMITS, new SliceClock(0));
    clearInterval(counting);
    expect(turns).toBeGreaterThan(0);
    expect(events.map((e) => [e.uid, e.raw])).toEqual(
      parseICal(text, memoryLog().sink).map((e) => [e.uid, e.raw]),
    );
  });
});
