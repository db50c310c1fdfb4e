// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.stubGlobal('indexedDB', new IDBFactory());
const { NetworkStatus, copyToClipboard } = await import('./services');
const { clampScale, diagnosticsGate, isNavActive } = await import('./Layout');
const { projectSummary } = await import('./ProjectSwitcherModal');

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('networkStatus', () => {
  it('notifies each change once, and a new listener at once with the current state', () => {
    const status = new NetworkStatus(window);
    const seen: boolean[] = [];
    status.subscribe((v) => seen.push(v));
    window.dispatchEvent(new Event('offline'));
    window.dispatchEvent(new Event('offline'));
    const late: boolean[] = [];
    const stop = status.subscribe((v) => late.push(v));
    window.dispatchEvent(new Event('online'));
    stop();
    window.dispatchEvent(new Event('offline'));
    expect(seen).toEqual([true, false, true, false]);
    expect(late).toEqual([false, true]);
  });
});

describe('copyToClipboard', () => {
  it('falls back to the copy command when the clipboard refuses', async () => {
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: () => Promise.reject(new Error('denied')) },
    });
    const exec = vi.fn(() => true);
    Object.defineProperty(document, 'execCommand', { configurable: true, value: exec });
    expect(await copyToClipboard('hola')).toBe(true);
    expect(exec).toHaveBeenCalledWith('copy');
    exec.mockImplementation(() => {
      throw new Error('no');
    });
    expect(await copyToClipboard('hola')).toBe(false);
    expect(document.querySelector('textarea')).toBeNull();
  });
});

describe('layout rules', () => {
  it.each([
    ['/bookings/42', '/bookings', true],
    ['/', '/', true],
    ['/bookings', '/', false],
    ['/calendar', '/calendar', true],
  ])('path %s marks %s active: %s', (path, to, active) => {
    expect(isNavActive(path, to)).toBe(active);
  });

  it.each([
    [1.3, 1.2],
    [0.8, 0.9],
    [1.2 + 0.1, 1.2],
    [0.9 - 0.1, 0.9],
    [1.0 + 0.1, 1.1],
    [1.234, 1.2],
    [1.15, 1.15],
  ])('scale %s is shown as %s', (v, shown) => {
    expect(clampScale(v)).toBeCloseTo(shown, 5);
  });

  it('the diagnostics entry follows the page query or the stored switch', () => {
    expect(diagnosticsGate('?diag=1')).toBe(true);
    expect(diagnosticsGate('')).toBe(false);
    localStorage.setItem('vn_enable_diagnostics', '1');
    expect(diagnosticsGate('')).toBe(true);
  });

  it.each([
    [{ bookingsCount: 3, accountingCount: 0 }, '3 resv • 0 mov'],
    [{ bookingsCount: 0, accountingCount: 0 }, 'Proyecto Vacío'],
    [{} as { bookingsCount: number; accountingCount: number }, 'Proyecto Vacío'],
  ])('the switcher sums %o as %s', (entry, text) => {
    expect(projectSummary(entry)).toBe(text);
  });
});
