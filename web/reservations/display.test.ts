import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setUserDateFormat } from '../store';
import { openStore } from '../store/test-helpers';
import { DateFormatService } from './date-format';
import { formatDayMonthYear, formatDayMonthYearRange, getBookingDisplayName } from './display';

describe('display helpers', () => {
  it.each<[string, object, object | undefined, string]>([
    ['the traveller first', { guest_name: 'Ana' }, { nombre: ' Luis ', apellidos: 'Gil ' }, 'Luis  Gil'],
    ['an empty traveller falls back', { guest_name: ' Ana ' }, { nombre: '', apellidos: ' ' }, 'Ana'],
    ['the summary after a blank name', { guest_name: '  ', summary: ' Airbnb ' }, undefined, 'Airbnb'],
    ['nothing at all', {}, undefined, 'Sin nombre'],
    ['nulls', { guest_name: null, summary: null }, { nombre: null, apellidos: null }, 'Sin nombre'],
  ])('getBookingDisplayName: %s', (_n, booking, traveler, name) => {
    expect(getBookingDisplayName(booking, traveler)).toBe(name);
  });

  it.each([
    ['2026-03-05', '05/03/2026'],
    ['05/03/2026', '05/03/2026'],
    ['2026-03-05-01', '2026-03-05-01'],
    ['', ''],
  ])('formatDayMonthYear(%j) = %j', (input, out) => {
    expect(formatDayMonthYear(input)).toBe(out);
  });

  it.each([
    ['2026-03-05', '2026-03-08', '05/03/2026 → 08/03/2026'],
    ['2026-03-05', '', '05/03/2026 → '],
    ['', '', ''],
  ])('formatDayMonthYearRange(%j, %j) = %j', (a, b, out) => {
    expect(formatDayMonthYearRange(a, b)).toBe(out);
  });
});

describe('date format service', () => {
  // one format for the whole page: each case starts from the default
  beforeEach(() => setUserDateFormat(''));
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['DD/MM/YYYY', '2026-03-05', '05/03/2026'],
    ['MM/DD/YYYY', '2026-03-05', '03/05/2026'],
    ['YYYY-MM-DD', '2026-03-05', '2026-03-05'],
    ['D.M.Y', '2026-03-05', '05/03/2026'],
    ['MM/DD/YYYY', '2026-03-05-99', '03/05/2026'],
    ['MM/DD/YYYY', '2026-03', '2026-03'],
    ['MM/DD/YYYY', '', ''],
  ])('%s: formatDateForUser(%j) = %j', (format, input, out) => {
    const service = new DateFormatService();
    service.currentFormat = format;
    expect(service.formatDateForUser(input)).toBe(out);
  });

  it('writes ranges and local timestamps in the current format', () => {
    const service = new DateFormatService();
    expect(service.getUserDateFormat()).toBe('DD/MM/YYYY');
    expect(service.formatRangeForUser('', '')).toBe(' → ');
    expect(service.formatRangeForUser('2026-03-05', '2026-03-07')).toBe('05/03/2026 → 07/03/2026');
    expect(service.formatTimestampForUser(0)).toBe('');
    expect(service.formatTimestampForUser(null)).toBe('');
    const at = new Date(2026, 2, 5, 9, 7).getTime();
    expect(service.formatTimestampForUser(at)).toBe('05/03/2026 09:07');
    service.currentFormat = 'YYYY-MM-DD';
    expect(service.formatTimestampForUser(at)).toBe('2026-03-05 09:07');
  });

  it('takes the format from the settings; a failure keeps it', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), date_format: 'MM/DD/YYYY' });
    const service = new DateFormatService();
    await service.initDateFormat(store);
    expect(service.getUserDateFormat()).toBe('MM/DD/YYYY');

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await store.close();
    await service.initDateFormat(store);
    expect(service.getUserDateFormat()).toBe('MM/DD/YYYY');
    expect(warn).toHaveBeenCalledWith('Error loading date format:', expect.any(Error));
  });
});
