// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => vi.fn());
vi.mock('sonner', () => ({ toast }));

import { VersionChecker, VERSION_POLL_MS } from './VersionChecker';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const answer =
  (body: unknown, ok = true) =>
  () =>
    Promise.resolve({
      ok,
      json: async () => (body instanceof Error ? Promise.reject(body) : body),
    } as Response);
const unreachable = () => Promise.reject(new TypeError('offline'));

describe('VersionChecker', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-02-25T06:30:00Z'));
    toast.mockReset();
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  async function mount() {
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(<VersionChecker />));
    return root;
  }

  it('polls at mount and every 5 minutes with a cache-buster, and stops when unmounted', async () => {
    fetchMock.mockImplementation(answer({ version: '2.0.0' }));
    const root = await mount();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0]![0]).toMatch(/\/version\.json\?t=\d+$/);
    expect(fetchMock.mock.calls[0]![0]).toContain(`t=${Date.now()}`);
    await act(async () => vi.advanceTimersByTime(VERSION_POLL_MS - 1));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    act(() => root.unmount());
    await act(async () => vi.advanceTimersByTime(VERSION_POLL_MS * 3));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(toast).not.toHaveBeenCalled();
  });

  it.each([
    ['a newer version', answer({ version: '2.1.0' }), 1],
    ['an older version', answer({ version: '1.9.0' }), 1],
    ['the same version', answer({ version: '2.0.0' }), 0],
    ['a failed response', answer({ version: '9.9.9' }, false), 0],
    ['malformed JSON', answer(new SyntaxError('bad')), 0],
    ['no version field', answer({ build_date: 'x' }), 0],
    ['a network failure', unreachable, 0],
  ])('%s: %s toast(s) per poll', async (_label, response, toasts) => {
    fetchMock.mockImplementation(response);
    const root = await mount();
    await act(async () => vi.advanceTimersByTime(VERSION_POLL_MS));
    expect(toast).toHaveBeenCalledTimes(toasts * 2);
    if (toasts) {
      const [title, options] = toast.mock.calls[0]!;
      expect(title).toBe('Nueva versión disponible');
      expect(options).toMatchObject({
        duration: Infinity,
        position: 'top-right',
        action: { label: 'Recargar' },
      });
      expect(options.description).toMatch(
        /^Se ha detectado la versión \d\.\d\.\d\. Recarga para actualizar\.$/,
      );
    }
    act(() => root.unmount());
  });
});
