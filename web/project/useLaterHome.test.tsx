// @vitest-environment jsdom
// The move home after a restore: taken when the user stays on the page, dropped when they left.
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useLaterHome } from './useLaterHome';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Where() {
  return <output>{useLocation().pathname}</output>;
}

function Vault() {
  const homeAfter = useLaterHome();
  const navigate = useNavigate();
  return (
    <>
      <button type="button" onClick={() => homeAfter(1_200)}>
        restaurado
      </button>
      <button type="button" onClick={() => void navigate('/settings')}>
        ajustes
      </button>
    </>
  );
}

afterEach(() => {
  vi.useRealTimers();
});

describe('the move home after a restore', () => {
  it.each([
    ['stays on the page', '/', false],
    ['leaves for another page', '/settings', true],
  ])('a user who %s ends on %s', async (_what, end, leaves) => {
    vi.useFakeTimers();
    const host = document.createElement('div');
    const root = createRoot(host);
    const click = (text: string) =>
      act(async () => [...host.querySelectorAll('button')].find((b) => b.textContent === text)!.click());
    await act(async () =>
      root.render(
        <MemoryRouter initialEntries={['/backup']}>
          <Where />
          <Routes>
            <Route path="/backup" element={<Vault />} />
            <Route path="*" element={<p>otra</p>} />
          </Routes>
        </MemoryRouter>,
      ),
    );
    await click('restaurado');
    if (leaves) await click('ajustes');
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(host.querySelector('output')?.textContent).toBe(end);
    root.unmount();
  });
});
