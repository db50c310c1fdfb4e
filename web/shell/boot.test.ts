// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ensureRandomUUID, forgetBootState, formatUuidV4, installLoggingErrorHandlers } from './boot';
import { installFatalOverlay } from './overlay';
import { STARTUP_KEYS } from '../project';

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('random UUIDs', () => {
  it('formats 16 bytes as a version-4 UUID', () => {
    expect(formatUuidV4(new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(formatUuidV4(new Uint8Array(16))).toBe('00000000-0000-4000-8000-000000000000');
  });

  it.each([
    ['with getRandomValues', { getRandomValues: (a: Uint8Array) => a.fill(7) }],
    ['without it', {}],
  ])('installs randomUUID where it is missing (%s)', (_label, crypto) => {
    const scope = { crypto: crypto as unknown as Crypto };
    ensureRandomUUID(scope);
    const id = (scope.crypto as Crypto).randomUUID();
    expect(id).toMatch(UUID_V4);
  });

  it('keeps an existing randomUUID and does nothing without crypto', () => {
    const own = () => 'mine' as `${string}-${string}-${string}-${string}-${string}`;
    const scope = { crypto: { randomUUID: own } as unknown as Crypto };
    ensureRandomUUID(scope);
    expect(scope.crypto.randomUUID).toBe(own);
    expect(() => ensureRandomUUID({})).not.toThrow();
  });
});

describe('boot page overlay', () => {
  beforeEach(() => {
    document.body.innerHTML = '<div id="root"></div>';
    delete (window as { __vn_app_mounted?: boolean }).__vn_app_mounted;
    vi.spyOn(console, 'log').mockImplementation(() => {});
    installFatalOverlay(window, STARTUP_KEYS.library);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    localStorage.clear();
  });

  const overlay = () => document.getElementById('varnelo-fatal-error');
  const raise = (message: string, error?: unknown) => window.onerror?.(message, 'x.js', 1, 1, error as Error);
  const reject = (reason: unknown) =>
    (window.onunhandledrejection as (e: { reason: unknown }) => void)({ reason });

  it('shows one overlay with the message as text; a later error changes nothing', () => {
    expect(raise('x', new Error('<img src=x onerror=alert(1)> falló'))).toBe(false);
    const first = overlay()!;
    expect(first.textContent).toContain('Error de Carga');
    expect(first.textContent).toContain('<img src=x onerror=alert(1)> falló');
    expect(first.querySelector('img')).toBeNull();
    expect(first.textContent).toContain('UA: ');
    raise('second', new Error('second'));
    reject(new Error('third'));
    expect(document.querySelectorAll('#varnelo-fatal-error')).toHaveLength(1);
    expect(overlay()!.textContent).not.toContain('second');
  });

  it.each([
    [{}, 'Promesa rechazada'],
    ['plain text', 'Promesa rechazada'],
    [undefined, 'Promesa rechazada'],
    [new Error('db down'), 'db down'],
  ])('a rejection with reason %s shows "%s"', (reason, shown) => {
    reject(reason);
    const text = overlay()!.textContent!;
    expect(text).toContain('Error asíncrono');
    expect(text).toContain(shown);
    if (!(reason instanceof Error)) expect(text).toContain('No stack trace available');
  });

  it('stays away once the app has mounted', () => {
    (window as { __vn_app_mounted?: boolean }).__vn_app_mounted = true;
    raise('late', new Error('late'));
    reject(new Error('late'));
    expect(overlay()).toBeNull();
  });

  it('the emergency reset clears the active project only after a yes', () => {
    localStorage.setItem('active_project_id', 'p');
    localStorage.setItem('active_project_mode', 'real');
    localStorage.setItem('vn_workspace_path', '/w');
    const reset = (window as { emergencyReset?: () => void }).emergencyReset!;
    vi.spyOn(window, 'confirm').mockReturnValueOnce(false);
    reset();
    expect(localStorage.getItem('active_project_id')).toBe('p');
    vi.spyOn(window, 'confirm').mockReturnValueOnce(true);
    // jsdom has no navigation: the reload is a no-op here
    try {
      reset();
    } catch {
      // not implemented in jsdom
    }
    expect(localStorage.getItem('active_project_id')).toBeNull();
    expect(localStorage.getItem('active_project_mode')).toBeNull();
    expect(localStorage.getItem('vn_workspace_path')).toBe('/w');
  });
});

describe('core module start-up helpers', () => {
  it('installs the logging listeners once per window', () => {
    const add = vi.spyOn(window, 'addEventListener');
    installLoggingErrorHandlers(window);
    installLoggingErrorHandlers(window);
    expect(add.mock.calls.filter(([type]) => type === 'unhandledrejection')).toHaveLength(1);
    add.mockRestore();
  });

  it('the mount fallback forgets every remembered project and sync state', () => {
    for (const k of [
      'active_project_id',
      'vn_workspace_path',
      'vn_last_project_json',
      'sync_state_a',
      'sync_state_b',
      'keep',
    ])
      localStorage.setItem(k, '1');
    forgetBootState(localStorage);
    expect(Object.keys({ ...localStorage })).toEqual(['keep']);
  });
});
