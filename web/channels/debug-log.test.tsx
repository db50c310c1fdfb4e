// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { logger } from '../store';
import { ICAL_DEBUG_LOGS_KEY, ICalDebugLog } from './debug-log';
import { ICalDebugConsole } from './ICalDebugConsole';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

const stored = () => JSON.parse(localStorage.getItem(ICAL_DEBUG_LOGS_KEY) ?? 'null') as { message: string }[];

describe('the iCal debug log', () => {
  it('keeps 200 entries in memory and stores the newest 50; a reload reads them back, oldest first', () => {
    const log = new ICalDebugLog();
    for (let i = 1; i <= 201; i++) log.logInfo('PARSE', `entry ${i}`);
    const logs = log.getLogs();
    expect([logs.length, logs[0].message, logs[199].message]).toEqual([200, 'entry 2', 'entry 201']);
    expect(stored().map((e) => e.message)).toEqual(Array.from({ length: 50 }, (_, i) => `entry ${152 + i}`));
    const reloaded = new ICalDebugLog().getLogs();
    expect([reloaded.length, reloaded[0].message, reloaded[49].message]).toEqual([
      50,
      'entry 152',
      'entry 201',
    ]);
  });

  it.each(['not json', '{"a":1}', ''])('starts empty on a stored %j', (text) => {
    localStorage.setItem(ICAL_DEBUG_LOGS_KEY, text);
    expect(new ICalDebugLog().getLogs()).toEqual([]);
  });

  it('only ERROR entries reach the application logger', () => {
    const error = vi.spyOn(logger, 'error').mockImplementation(() => {});
    const log = new ICalDebugLog();
    log.logInfo('FETCH', 'a');
    log.logWarn('FETCH', 'b');
    log.logError('VALIDATE', 'c', { status: 500 });
    expect(error.mock.calls).toEqual([['[iCal] VALIDATE: c', { status: 500 }]]);
  });

  it('a full storage leaves the stored copy as it was and never throws', () => {
    const log = new ICalDebugLog();
    log.logInfo('SYNC', 'kept');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => log.logInfo('SYNC', 'lost')).not.toThrow();
    expect(stored().map((e) => e.message)).toEqual(['kept']);
  });

  it('writes the report lines; an entry without details ends with the space', () => {
    const log = new ICalDebugLog();
    log.logInfo('PARSE', 'plain');
    log.logWarn('PROXY', 'with', { n: 1 });
    const lines = log.getReport().split('\n');
    expect(lines[0]).toBe('VARNELO ICAL DEBUG REPORT');
    expect(lines[1]).toMatch(/^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(lines[2]).toBe(`UserAgent: ${navigator.userAgent}`);
    expect(lines[3]).toBe('-'.repeat(34));
    expect(lines[4]).toMatch(/^\[.+\] \[INFO\] PARSE: plain $/);
    expect(lines[5]).toMatch(/^\[.+\] \[WARN\] PROXY: with \{"n":1\}$/);
    expect(lines[6]).toBe('');
  });

  it('keeps no token or query of a logged URL, in entries, details, storage or report', () => {
    const log = new ICalDebugLog();
    const url = 'https://user:pw@www.platform.test/ical/Zq81xKd02LmPqRsTuV.ics?s=SECRETQUERY&t=1';
    log.logInfo('FETCH', `Proxy ${url} returned 429. Rotated.`, { url, nested: [{ at: url }] });
    const everywhere = [
      JSON.stringify(log.getLogs()),
      localStorage.getItem(ICAL_DEBUG_LOGS_KEY),
      log.getReport(),
    ];
    for (const text of everywhere) {
      expect(text).not.toMatch(/SECRETQUERY|Zq81xKd02LmPqRsTuV|pw@/);
      expect(text).toContain('https://www.platform.test/ical/Zq8***');
    }
    expect(log.getLogs()[0].message).toBe(
      'Proxy https://www.platform.test/ical/Zq8*** returned 429. Rotated.',
    );
  });

  it('clearing removes the stored copy; a reload then starts empty', () => {
    const log = new ICalDebugLog();
    log.logInfo('SYNC', 'x');
    log.clearLogs();
    expect(localStorage.getItem(ICAL_DEBUG_LOGS_KEY)).toBeNull();
    expect(new ICalDebugLog().getLogs()).toEqual([]);
  });
});

describe('the iCal debug console', () => {
  let root: Root;
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'clearTimeout', 'clearInterval', 'Date'] });
    host = document.createElement('div');
    document.body.replaceChildren(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    vi.useRealTimers();
  });

  const button = (text: string) =>
    [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(text)) as HTMLButtonElement;
  const rows = () => [...host.querySelectorAll('li')].map((li) => li.textContent ?? '');
  const mount = async (log: ICalDebugLog, isOpen = true) =>
    act(async () => root.render(<ICalDebugConsole isOpen={isOpen} onClose={() => {}} log={log} />));

  it('shows nothing while closed, then the entries newest first, refreshed every 2 s', async () => {
    const log = new ICalDebugLog();
    log.logInfo('PARSE', 'first');
    log.logError('FETCH', 'second', { status: 502 });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount(log, false);
    expect(host.innerHTML).toBe('');
    await mount(log);
    expect(rows()[0]).toMatch(/^\d\d:\d\d:\d\d ERROR \[FETCH\] second\{\n {2}"status": 502\n\}$/);
    expect(rows()[1]).toMatch(/INFO \[PARSE\] first$/);
    expect(host.textContent).toContain('2 entradas en buffer');
    log.logWarn('SYNC', 'third');
    await act(async () => vi.advanceTimersByTime(2000));
    expect(rows()[0]).toContain('third');
  });

  it('"Limpiar" clears only when the user agrees', async () => {
    const log = new ICalDebugLog();
    log.logInfo('PARSE', 'x');
    await mount(log);
    const ask = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    await act(async () => button('Limpiar').click());
    expect(log.getLogs()).toHaveLength(1);
    await act(async () => button('Limpiar').click());
    expect(ask).toHaveBeenCalledWith('¿Limpiar todos los logs de depuración iCal?');
    expect(log.getLogs()).toEqual([]);
    expect(host.textContent).toContain('No hay logs disponibles');
    expect(host.textContent).toContain(
      'Inicia una sincronización para ver datos de depuración en tiempo real.',
    );
  });

  it('"Copiar Reporte" copies the report and shows "¡Copiado!" for 2 s', async () => {
    const log = new ICalDebugLog();
    log.logInfo('PARSE', 'x');
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await mount(log);
    await act(async () => button('Copiar Reporte').click());
    expect(writeText).toHaveBeenCalledWith(log.getReport());
    expect(button('¡Copiado!')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1999));
    expect(button('¡Copiado!')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(button('Copiar Reporte')).toBeTruthy();
  });
});
