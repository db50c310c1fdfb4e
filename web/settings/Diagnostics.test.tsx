// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toasts: string[] = [];
vi.mock('sonner', () => ({
  toast: Object.assign((m: string) => toasts.push(m), {
    success: (m: string) => toasts.push(`ok: ${m}`),
    error: (m: string) => toasts.push(`error: ${m}`),
  }),
}));
const { openStore } = await import('../store/test-helpers');
const { Diagnostics } = await import('./Diagnostics');
const { diagnosticsGateOpen, saveStateCheck } = await import('./diagnostics-scan');
type Manager = import('./ports').DiagnosticsManager;
type Store = import('../store').SQLiteStore;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
const stores: Store[] = [];
beforeEach(() => {
  toasts.length = 0;
  localStorage.clear();
  localStorage.setItem('vn_enable_diagnostics', '1');
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
});
afterEach(async () => {
  act(() => root.unmount());
  vi.restoreAllMocks();
  while (stores.length) await stores.pop()!.close();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 30)));
const button = (label: string) =>
  [...host.querySelectorAll('button')].find((b) => b.textContent?.includes(label)) as HTMLButtonElement;
const check = (label: string) => host.querySelector(`[data-check="${label}"]`);

function managerFor(store: Store, over: Partial<Manager> = {}): Manager {
  return {
    getStore: () => store,
    getActivePropertyId: () => 'prop_default',
    currentProjectId: 'p1',
    storageMode: 'indexeddb',
    fileSaveState: 'idle',
    lastSyncedAt: null,
    isSavingToFile: false,
    ...over,
  };
}

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

async function show(manager: Manager) {
  await act(async () =>
    root.render(
      <MemoryRouter initialEntries={['/diagnostics']}>
        <Routes>
          <Route path="/diagnostics" element={<Diagnostics ports={{ manager }} />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    ),
  );
  await settle();
}

async function storeWith(setup?: (s: Store) => Promise<void>) {
  const store = await openStore();
  stores.push(store);
  await setup?.(store);
  return store;
}

describe('diagnostics gate', () => {
  it.each([
    ['the query before the hash', '?diag=1', null, true],
    ['the storage key', '', '1', true],
    ['another query value', '?diag=0', null, false],
    ['nothing', '', null, false],
  ])('opens by %s', (_label, search, key, open) => {
    localStorage.clear();
    if (key) localStorage.setItem('vn_enable_diagnostics', key);
    expect(diagnosticsGateOpen({ search })).toBe(open);
  });

  it('stays closed for a query after the hash and when storage throws', () => {
    localStorage.clear();
    const url = new URL('http://localhost/#/diagnostics?diag=1');
    expect(diagnosticsGateOpen({ search: url.search })).toBe(false);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(diagnosticsGateOpen({ search: '' })).toBe(false);
  });

  it('shows only the notice while closed', async () => {
    localStorage.clear();
    await show(managerFor(await storeWith()));
    expect(host.textContent).toContain('Diagnostics deshabilitado');
    expect(host.textContent).not.toContain('Centro de Diagnósticos');
    expect(host.querySelector('a')?.textContent).toBe('Volver al Dashboard');
  });
});

describe('diagnostics scan', () => {
  it('warns of bookings without accounting and counts the open conversations', async () => {
    const store = await storeWith(async (s) => {
      await s.saveBooking({ id: 'b1', check_in: '2030-01-01', check_out: '2030-01-03', status: 'confirmed' });
      await s.saveTraveler({ id: 't1', nombre: 'Eva' });
      for (const [id, status] of [
        ['c1', 'OPEN'],
        ['c2', 'OPEN'],
        ['c3', 'ARCHIVED'],
      ]) {
        await s.saveConversation({ id, traveler_id: 't1', status } as Parameters<
          Store['saveConversation']
        >[0]);
      }
      // the booking's own payment movement, if any, would hide the fallback
      await s.executeWithParams('DELETE FROM accounting_movements');
    });
    await show(managerFor(store));
    expect(check('Coherencia de Métricas')?.getAttribute('data-status')).toBe('warn');
    expect(check('Coherencia de Métricas')?.textContent).toContain(
      'Contabilidad vacía con reservas existentes. Modo fallback activo.',
    );
    expect(host.textContent).toContain('Bookings Fallback');
    expect(host.querySelector('[data-cell="Conversaciones"]')?.textContent).toBe('3');
    expect(host.textContent).toContain('2 open');
  });

  it('fails a missing media_assets, repairs it, and shows it present', async () => {
    const store = await storeWith((s) => s.execute('DROP TABLE media_assets'));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await show(managerFor(store));
    expect(check('Tabla: media_assets')?.getAttribute('data-status')).toBe('fail');
    expect(check('Tabla: media_assets')?.textContent).toContain('Falta en el esquema. Requiere migración.');
    await act(async () => button('Reparar Esquema DB').click());
    await settle();
    expect(check('Tabla: media_assets')?.getAttribute('data-status')).toBe('ok');
    expect(toasts).toContain('ok: Esquema corregido');
    expect(host.querySelector('[data-testid="fix-log"]')?.textContent).toContain(
      'Auto-Fix: Tabla media_assets creada/verificada.',
    );
  });

  it('keeps the last ten fix-log lines after twelve repairs', async () => {
    const store = await storeWith();
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    await show(managerFor(store, { currentProjectId: null }));
    for (let i = 0; i < 12; i++) {
      await act(async () => button('Analizar Bloqueos').click());
    }
    const lines = host.querySelector('[data-testid="fix-log"]')!.textContent!.split('\n');
    expect(lines).toHaveLength(10);
    expect(
      lines.every((l) =>
        /^\[.+\] Diagnóstico Nav: BLOQUEO: No hay project_id activo en ProjectManager\.$/.test(l),
      ),
    ).toBe(true);
    expect(alert).toHaveBeenCalledTimes(12);
  });

  it('copies a report with its ten keys in order and never the settings row', async () => {
    const store = await storeWith(async (s) =>
      s.saveSettings({ ...(await s.getSettings()), business_name: 'Casa Secreta', smtp_pass: 'clave' }),
    );
    let copied = '';
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (t: string) => void (copied = t) },
    });
    await show(managerFor(store));
    // the report copies what the scan found: the user copies it once the tiles are filled
    await vi.waitFor(() => expect(host.querySelector('[title="p1"]')).not.toBeNull());
    await act(async () => button('Copiar Informe').click());
    await vi.waitFor(() => expect(copied).not.toBe(''));
    const report = JSON.parse(copied) as Record<string, unknown>;
    expect(Object.keys(report)).toEqual([
      'timestamp',
      'app_version',
      'project_id',
      'storage_mode',
      'timezone',
      'counts',
      'metrics',
      'checks',
      'tables',
      'fix_logs',
    ]);
    expect(report.project_id).toBe('p1');
    expect(copied).not.toMatch(/Casa Secreta|clave/);
    expect(copied).toBe(JSON.stringify(report, null, 2));
    expect(toasts).toContain('ok: Informe copiado al portapapeles');
  });

  it.each([
    ['the navigation buttons', 'Inbox / Buzón', '/buzon'],
    ['', 'Check-ins', '/checkins'],
    ['', 'Calendario', '/calendario'],
  ])('%s: %s goes to %s', async (_l, label, target) => {
    await show(managerFor(await storeWith()));
    await act(async () => button(label).click());
    expect(host.querySelector('[data-testid="where"]')?.textContent).toBe(target);
  });
});

describe('"Estado Guardado"', () => {
  const now = 1_000_000_000;
  it.each([
    [
      'a browser project',
      { storageMode: 'indexeddb', isSavingToFile: true, fileSaveStartedAt: now - 60_000 },
      null,
    ],
    ['a workspace project', { storageMode: 'workspace', isSavingToFile: false }, null],
    ['a file at rest', { storageMode: 'file', isSavingToFile: false }, 'ok'],
    [
      'a write begun 1 s ago after a long rest',
      {
        storageMode: 'file',
        isSavingToFile: true,
        fileSaveStartedAt: now - 1_000,
        lastSyncedAt: now - 21_000,
      },
      'warn',
    ],
    [
      'a write running for 16 s',
      { storageMode: 'file', isSavingToFile: true, fileSaveStartedAt: now - 16_000 },
      'fail',
    ],
  ])('for %s is %s', async (_label, over, status) => {
    const manager = managerFor({} as Store, over as Partial<Manager>);
    const result = saveStateCheck(manager, now);
    expect(result?.status ?? null).toBe(status);
    if (status === 'fail') expect(result?.msg).toBe('Posible bloqueo: guardado dura > 15s.');
  });

  it('appears on the page only for a linked file', async () => {
    const store = await storeWith();
    await show(managerFor(store, { storageMode: 'file' }));
    expect(check('Estado Guardado')?.getAttribute('data-status')).toBe('ok');
    act(() => root.unmount());
    root = createRoot(host);
    await show(managerFor(store, { storageMode: 'indexeddb' }));
    expect(check('Estado Guardado')).toBeNull();
  });
});
