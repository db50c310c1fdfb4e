import ICAL from 'ical.js';
import nodeIcal from 'node-ical';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelFixture, type ChannelFixture } from './channel-fixture.test-support';
import { ICAL_EXPORT_UID_DOMAIN } from './config';
import type { ICalLogSink } from './debug-log';
import { ICalExporter, type ExportedBooking } from './ical-export';
import { parseICal } from './ical-parser';

const quiet: ICalLogSink = { logInfo: () => {}, logWarn: () => {}, logError: () => {} };
const exporter = new ICalExporter(() => {
  throw new Error('no store');
});
const booking = (over: Partial<ExportedBooking>): ExportedBooking => ({
  id: 'b1',
  check_in: '2026-05-01',
  check_out: '2026-05-04',
  status: 'confirmed',
  ...over,
});
const eventLines = (b: ExportedBooking) =>
  Object.fromEntries(
    exporter
      .createEventsForBooking(b, new Date('2026-03-01T10:15:00Z'))
      .map((l) => [l.slice(0, l.search(/[:;]/)), l] as const),
  );

describe('the exported event of a booking', () => {
  it.each<[string, Partial<ExportedBooking>, string, string, string]>([
    [
      'with an outside reference',
      { external_ref: 'HM42', guest_name: 'Ana', source: 'AIRBNB' },
      'HM42',
      'Reserva: Ana',
      'Reserva via AIRBNB',
    ],
    ['without one', { guest_name: 'Ana' }, 'vn-b1', 'Reserva: Ana', 'Reserva via Manual'],
    ['nameless and sourceless', {}, 'vn-b1', 'Reserva: Guest', 'Reserva via Manual'],
    [
      'from the web',
      { source: 'DIRECT_WEB', external_ref: 'X', guest_name: 'Ana' },
      'vn-web-b1',
      'Blocked',
      'Booked via Direct',
    ],
    ['from the web checkout', { source: 'WEB_CHECKOUT' }, 'vn-web-b1', 'Blocked', 'Booked via Direct'],
  ])('%s', (_n, over, ref, summary, description) => {
    const e = eventLines(booking(over));
    expect(e.UID).toBe(`UID:${ref}@${ICAL_EXPORT_UID_DOMAIN}`);
    expect(e.SUMMARY).toBe(`SUMMARY:${summary}`);
    expect(e.DESCRIPTION).toBe(`DESCRIPTION:${description}`);
    expect(e.DTSTAMP).toBe('DTSTAMP:20260301T101500Z');
    expect([e.DTSTART, e.DTEND, e.STATUS]).toEqual([
      'DTSTART;VALUE=DATE:20260501',
      'DTEND;VALUE=DATE:20260504',
      'STATUS:CONFIRMED',
    ]);
  });

  it('escapes outside text so it can never add a line', () => {
    const e = eventLines(
      booking({
        guest_name: 'Ana\r\nEND:VEVENT\r\nBEGIN:VEVENT; a,b \\ \u0007x',
        source: 'X\nY',
        external_ref: 'ref\r\nX-EVIL:1',
      }),
    );
    expect(e.SUMMARY).toBe('SUMMARY:Reserva: Ana\\nEND:VEVENT\\nBEGIN:VEVENT\\; a\\,b \\\\ x');
    expect(e.DESCRIPTION).toBe('DESCRIPTION:Reserva via X\\nY');
    expect(e.UID).toBe(`UID:refX-EVIL:1@${ICAL_EXPORT_UID_DOMAIN}`);
    const text = exporter.buildIcs('Casa; "Mar", 1\nB', [booking({ guest_name: 'Ana\r\nX' })]);
    expect(
      text
        .split('\r\n')
        .filter((l) => !l.startsWith(' '))
        .map((l) => l.split(/[:;]/)[0]),
    ).toEqual([
      'BEGIN',
      'VERSION',
      'PRODID',
      'CALSCALE',
      'METHOD',
      'X-WR-CALNAME',
      'X-WR-TIMEZONE',
      'BEGIN',
      'DTSTAMP',
      'UID',
      'DTSTART',
      'DTEND',
      'SUMMARY',
      'DESCRIPTION',
      'STATUS',
      'END',
      'END',
    ]);
    expect(text).toContain('X-WR-CALNAME:Casa\\; "Mar"\\, 1\\nB');
  });

  it.each(['2026-5-01', '2026-02-30', '', null, '20260501'])('leaves out a booking dated %j', (date) => {
    expect(exporter.createEventsForBooking(booking({ check_in: date }))).toEqual([]);
    expect(exporter.createEventsForBooking(booking({ check_out: date }))).toEqual([]);
  });
});

describe('folding', () => {
  const octets = (s: string) => new TextEncoder().encode(s).length;
  const pieces = (s: string) => exporter.foldLine(s).split('\r\n');
  it.each([
    [75, [75]],
    [76, [75, 2]],
    [200, [75, 76, 51]],
  ])('an ASCII line of %i characters', (n, lengths) => {
    const line = 'x'.repeat(n);
    expect(pieces(line).map((p) => p.length)).toEqual(lengths);
    expect(
      pieces(line)
        .slice(1)
        .every((p) => p.startsWith(' ')),
    ).toBe(true);
    expect(exporter.foldLine(line).replace(/\r\n /g, '')).toBe(line);
  });

  it.each([
    ['accented text', `SUMMARY:${'ñ'.repeat(60)}`],
    ['an emoji at the boundary', `SUMMARY:${'a'.repeat(65)}😀${'b'.repeat(20)}`],
    ['an emoji one octet later', `SUMMARY:${'a'.repeat(66)}😀${'é'.repeat(40)}`],
  ])('%s folds at 75 octets on character boundaries', (_n, line) => {
    const parts = pieces(line);
    expect(parts.length).toBeGreaterThan(1);
    for (const [i, p] of parts.entries()) expect(octets(i ? p.slice(1) : p)).toBeLessThanOrEqual(75);
    expect(parts.join('').replace(/^(.*)$/, '$1')).not.toContain('\uFFFD');
    expect(exporter.foldLine(line).replace(/\r\n /g, '')).toBe(line);
  });
});

describe('apartment feeds', () => {
  let fx: ChannelFixture;
  beforeEach(async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    fx = await channelFixture();
    const base = { property_id: 'prop1', apartment_id: 'apt1' };
    await fx.store.saveBooking({
      ...base,
      id: 'c1',
      check_in: '2026-05-01',
      check_out: '2026-05-04',
      status: 'confirmed',
      guest_name: 'José Ñúñez, "Pepe"; €',
    });
    await fx.store.saveBooking({
      ...base,
      id: 'w1',
      check_in: '2026-06-01',
      check_out: '2026-06-02',
      status: 'confirmed',
      source: 'DIRECT_WEB',
    });
    for (const status of ['pending', 'blocked', 'cancelled'])
      await fx.store.saveBooking({
        ...base,
        id: status,
        check_in: '2026-07-01',
        check_out: '2026-07-03',
        status,
        guest_name: 'X',
      });
    await fx.store.saveBooking({
      ...base,
      id: 'other',
      apartment_id: 'apt2',
      check_in: '2026-05-01',
      check_out: '2026-05-03',
      status: 'confirmed',
      guest_name: 'Y',
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('holds the confirmed bookings only, in CR LF with none at the end, and reads back', async () => {
    const text = await new ICalExporter(() => fx.store).generateForUnit('apt1');
    expect(text.startsWith('BEGIN:VCALENDAR\r\nVERSION:2.0\r\n')).toBe(true);
    expect(text.endsWith('END:VCALENDAR')).toBe(true);
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    expect(text).toContain('X-WR-CALNAME:Unit Feed apt1');
    const parsed = parseICal(text, quiet);
    expect(parsed.map((e) => [e.startDate, e.endDate]).sort()).toEqual([
      ['2026-05-01', '2026-05-04'],
      ['2026-06-01', '2026-06-02'],
    ]);
    const cal = new ICAL.Component(ICAL.parse(text));
    const events = cal.getAllSubcomponents('vevent').map((v) => new ICAL.Event(v));
    expect(events.map((e) => e.summary).sort()).toEqual(['Blocked', 'Reserva: José Ñúñez, "Pepe"; €']);
    expect(events.map((e) => e.uid).every((u) => u.endsWith(`@${ICAL_EXPORT_UID_DOMAIN}`))).toBe(true);
  });

  it('builds a property feed and refuses an unknown property', async () => {
    const ex = new ICalExporter(() => fx.store);
    const text = await ex.generate('prop1');
    expect(text).toContain('X-WR-CALNAME:Feeds Casa Mar');
    expect(text.split('BEGIN:VEVENT').length - 1).toBe(3);
    await expect(ex.generate('nope')).rejects.toThrow('Property nope not found');
  });

  it('an apartment without confirmed bookings gives the head and end only', async () => {
    const text = await new ICalExporter(() => fx.store).generateForUnit('apt9');
    expect(text.split('\r\n')).toHaveLength(8);
  });
});

describe('pasted text and short stays in an outbound feed', () => {
  const guest = 'Ana\u2028María\u2029López';
  const text = exporter.buildIcs('Casa', [
    booking({ id: 'b1', guest_name: guest }),
    booking({ id: 'b2', check_in: '2026-06-10', check_out: '2026-06-10', guest_name: 'Luis' }),
    booking({ id: 'b3', check_in: '2026-06-20', check_out: '2026-06-18', guest_name: 'Eva' }),
  ]);

  it('write line separators as the TEXT line break, so both readers keep the summary', () => {
    expect(text).not.toMatch(/[\u2028\u2029]/);
    expect(text).toContain('SUMMARY:Reserva: Ana\\nMaría\\nLópez');
    const viaIcalJs = new ICAL.Component(ICAL.parse(text))
      .getAllSubcomponents('vevent')
      .map((v) => new ICAL.Event(v));
    const viaNodeIcal = Object.values(nodeIcal.sync.parseICS(text)).filter((c) => c?.type === 'VEVENT');
    const summaryOf = (s: unknown) => (typeof s === 'string' ? s : (s as { val: string }).val);
    expect(viaIcalJs.map((e) => e.summary)).toEqual([
      'Reserva: Ana\nMaría\nLópez',
      'Reserva: Luis',
      'Reserva: Eva',
    ]);
    expect(viaNodeIcal.map((e) => summaryOf((e as { summary: unknown }).summary))).toEqual([
      'Reserva: Ana\nMaría\nLópez',
      'Reserva: Luis',
      'Reserva: Eva',
    ]);
  });

  it('never end a stay on or before its start: such a stay goes out as one night', () => {
    const dates = new ICAL.Component(ICAL.parse(text))
      .getAllSubcomponents('vevent')
      .map((v) => new ICAL.Event(v))
      .map((e) => [e.startDate.toString(), e.endDate.toString()]);
    expect(dates).toEqual([
      ['2026-05-01', '2026-05-04'],
      ['2026-06-10', '2026-06-11'],
      ['2026-06-20', '2026-06-21'],
    ]);
  });
});
