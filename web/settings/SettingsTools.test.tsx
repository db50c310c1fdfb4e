// @vitest-environment jsdom
import { act } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startPublicWorkerStub, type PublicWorkerStub } from '../../tests/lib/public-worker-stub.mjs';
import { formatUserDateTime } from '../store';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('sonner', async () => (await import('./toasts.test-support')).recordedToasts(toasts));

const { openStore } = await import('../store/test-helpers');
const { publishAvailability } = await import('../website');
const kit = await import('./settings-kit.test-support');
type DataImportOutcome = import('./ports').DataImportOutcome;
const { button, click, control, fill, memoryWorkerConfig, openTab, pagePerTest, settle, switchOf, until } =
  kit;

const page = pagePerTest(toasts);
const { mount } = page;

/** A chosen file, as the browser hands it to the change handler. */
async function choose(input: HTMLInputElement, name: string, text: string) {
  // jsdom's files cannot be read as text
  const file = Object.assign(new File([text], name, { type: 'application/json' }), {
    text: async () => text,
  });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  await act(async () => void input.dispatchEvent(new Event('change', { bubbles: true })));
  await until(() => !toasts.at(-1)?.startsWith('loading:'), 'the import');
}

describe('backup tab', () => {
  it('downloads through the page when no helper window opens, and the ready link still serves later', async () => {
    const store = await openStore();
    const { host, ports } = await mount(store, { tab: 'backup' });
    const revoked: string[] = [];
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((u) => void revoked.push(u));
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:u${revoked.length}`);
    await click(button(host, 'Preparar Backup CompletoBases de datos, Configuración y Archivos (.varnelo)'));
    await until(() => toasts.length === 2, 'the backup');
    expect(ports.exportFullBackupZip).toHaveBeenCalledOnce();
    expect(ports.triggerDownload).toHaveBeenCalledTimes(1);
    expect(toasts).toEqual(['loading: Generando Backup...', 'ok: Backup completado con éxito']);
    const link = host.querySelector('[data-block="ready"] a')!;
    expect([link.textContent, link.getAttribute('download')]).toEqual([
      '¡Listo! Haz clic para Descargar',
      'backup_20260225_073039.varnelo',
    ]);
    // long after the first URL is gone, and after a look at another tab, the kept blob downloads again
    await openTab(host, 'Perfil');
    await openTab(host, 'Backup');
    const [blob] = (ports.triggerDownload as ReturnType<typeof vi.fn>).mock.calls[0]!;
    await click(link as HTMLElement);
    expect((ports.triggerDownload as ReturnType<typeof vi.fn>).mock.calls[1]).toEqual([
      blob,
      'backup_20260225_073039.varnelo',
    ]);
    await settle(2100);
    expect(host.querySelector('[data-block="ready"]')).toBeNull();
  });

  it('clicks the link inside the helper window, and closes it when the export fails', async () => {
    const store = await openStore();
    const popupDoc = document.implementation.createHTMLDocument('popup');
    const popup = { document: popupDoc, closed: false, close: vi.fn() } as unknown as Window;
    const clicked: string[] = [];
    popupDoc.addEventListener('click', (e) => {
      e.preventDefault();
      clicked.push((e.target as HTMLAnchorElement).download);
    });
    const failing = vi.fn(async () => {
      throw new Error('disco lleno');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { host, ports } = await mount(store, { tab: 'backup', env: { openWindow: () => popup } });
    const backup = () =>
      click(button(host, 'Preparar Backup CompletoBases de datos, Configuración y Archivos (.varnelo)'));
    await backup();
    await until(() => clicked.length > 0, 'the download');
    expect(clicked).toEqual(['backup_20260225_073039.varnelo']);
    expect(ports.triggerDownload).not.toHaveBeenCalled();
    await settle(2100);
    expect(popup.close).toHaveBeenCalledOnce();

    page.current!.unmount();
    const again = await mount(store, {
      tab: 'backup',
      ports: { exportFullBackupZip: failing },
      env: { openWindow: () => popup },
    });
    toasts.length = 0;
    await click(
      button(again.host, 'Preparar Backup CompletoBases de datos, Configuración y Archivos (.varnelo)'),
    );
    await until(() => toasts.length === 2, 'the failure');
    expect(toasts).toEqual(['loading: Generando Backup...', 'error: Error exportando: disco lleno']);
    expect(popup.close).toHaveBeenCalledTimes(2);
    expect(again.host.querySelector('[data-block="ready"]')).toBeNull();
  });

  it('reports a data file that is not JSON, reloads nothing and takes the same file again', async () => {
    const store = await openStore();
    const importProjectDataOnly = vi.fn(async (file: string | Blob): Promise<DataImportOutcome> => {
      try {
        JSON.parse(typeof file === 'string' ? file : await file.text());
        return { success: true, errors: {} };
      } catch (err) {
        return { success: false, errors: { general: (err as Error).message } };
      }
    });
    const { host, env } = await mount(store, { tab: 'backup', ports: { importProjectDataOnly } });
    const input = host.querySelector<HTMLInputElement>('input[data-import="data"]')!;
    expect(input.accept).toBe('.json');
    await choose(input, 'notas.json', 'esto no es json');
    expect(toasts[0]).toBe('loading: Importando datos...');
    expect(toasts[1]).toMatch(/^error: Fallo la importación: .*JSON/);
    expect(input.value).toBe('');
    await choose(input, 'notas.json', 'esto no es json');
    expect(importProjectDataOnly).toHaveBeenCalledTimes(2);
    await settle(1100);
    expect(env.reload).not.toHaveBeenCalled();
  });

  it.each([
    [
      'data',
      { importProjectDataOnly: async () => ({ success: true, errors: {} }) },
      'ok: Datos importados!',
      1,
    ],
    [
      'structure',
      { importProjectStructureOnly: async () => ({ success: true }) },
      'ok: Estructura importada!',
      1,
    ],
    [
      'structure',
      { importProjectStructureOnly: async () => ({ success: false }) },
      'error: Fallo la importación: Error desconocido',
      0,
    ],
    [
      'data',
      {
        importProjectDataOnly: async () => {
          throw new Error('sin memoria');
        },
      },
      'error: Error al importar: sin memoria',
      0,
    ],
  ])('a %s import answers %o with %s', async (kind, ports, shown, reloads) => {
    const store = await openStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { host, env } = await mount(store, { tab: 'backup', ports });
    await choose(host.querySelector<HTMLInputElement>(`input[data-import="${kind}"]`)!, 'x.json', '{}');
    expect(toasts.at(-1)).toBe(shown);
    await settle(1100);
    expect(env.reload).toHaveBeenCalledTimes(reloads);
  });

  it.each([
    ['reloads once the save it started has ended', true, 1],
    ['stays when the user keeps the page over a save that failed', false, 0],
  ])('a data import %s', async (_, saved, reloads) => {
    const store = await openStore();
    let end!: () => void;
    let fail!: (err: Error) => void;
    const saving = new Promise<void>((resolve, reject) => {
      end = resolve;
      fail = reject;
    });
    const saveBeforeReload = vi.fn(() => saving);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { host, env } = await mount(store, { tab: 'backup', ports: { saveBeforeReload } });
    await choose(host.querySelector<HTMLInputElement>('input[data-import="data"]')!, 'x.json', '{}');
    await until(() => saveBeforeReload.mock.calls.length === 1, 'the save before the reload', 30_000);
    await settle(50);
    expect(env.reload).not.toHaveBeenCalled();
    if (saved) end();
    else fail(new Error('kept open'));
    await until(() => saved === false || vi.mocked(env.reload).mock.calls.length > 0, 'the reload', 30_000);
    await settle(50);
    expect(env.reload).toHaveBeenCalledTimes(reloads);
  });
});

describe('public web tab', () => {
  const KEY = 'stub-public-admin-key';
  let stub: PublicWorkerStub;
  beforeAll(async () => {
    stub = await startPublicWorkerStub({ adminKey: KEY });
  });
  afterAll(() => stub.close());
  beforeEach(() => {
    stub.requests.length = 0;
    stub.script(null);
  });

  async function project(over: Record<string, unknown> = {}) {
    const store = await openStore();
    await store.saveProperty({ id: 'prop1', name: 'Casa Azul', ...over });
    await store.saveApartment({ id: 'apt1', property_id: 'prop1', name: 'Ático' });
    return store;
  }

  /** The page with the worker at `url` and `key`; console lines kept. */
  async function publicTab(store: Awaited<ReturnType<typeof project>>, url = stub.url, key = KEY) {
    const lines: string[] = [];
    for (const level of ['log', 'warn', 'error'] as const)
      vi.spyOn(console, level).mockImplementation(
        (...a: unknown[]) => void lines.push(a.map(String).join(' ')),
      );
    const workerConfig = memoryWorkerConfig(url);
    await workerConfig.setAdminKey(key);
    const page = await mount(store, {
      tab: 'web_publica',
      env: { publish: publishAvailability, workerConfig },
    });
    return { ...page, lines, workerConfig };
  }

  const publishButton = (host: HTMLElement) => button(host, 'Publicar ahora');

  it.each([
    ['the calendar off', { public_token: 'tok' }, 'Activa el calendario web para poder publicar.'],
    ['no token', { web_calendar_enabled: true }, null],
  ])('cannot publish with %s', async (_case, over, line) => {
    const store = await project(over);
    const { host } = await publicTab(store);
    expect(publishButton(host).disabled).toBe(true);
    if (line) expect(host.textContent).toContain(line);
    else expect(host.textContent).not.toContain('Activa el calendario web');
  });

  it('cannot publish twice at once', async () => {
    const store = await project({ web_calendar_enabled: true, public_token: 'tok' });
    stub.script('hang');
    const { host } = await publicTab(store);
    await click(publishButton(host));
    expect(button(host, 'Publicando...').disabled).toBe(true);
  });

  it('asks for the worker address and sends nothing without one', async () => {
    const store = await project({ web_calendar_enabled: true, public_token: 'tok' });
    const { host } = await publicTab(store, '');
    await click(publishButton(host));
    expect(toasts.at(-1)).toMatch(/^error: Configura la URL del Worker público/);
    expect(stub.requests).toHaveLength(0);
  });

  it('stores the publish time and shows it in Spanish form', async () => {
    const store = await project({ web_calendar_enabled: true, public_token: 'tok' });
    const { host } = await publicTab(store, `${stub.url}/`);
    await click(publishButton(host));
    await until(() => host.querySelector('[data-status]') !== null, 'the publish');
    const [saved] = await store.getProperties();
    expect(typeof saved!.last_published_at).toBe('number');
    const status = host.querySelector('[data-status]')!;
    expect(status.getAttribute('data-status')).toBe('ok');
    expect(status.textContent).toBe(
      `Publicado correctamente · ${formatUserDateTime(saved!.last_published_at!)}`,
    );
    expect(toasts.at(-1)).toBe('ok: Disponibilidad publicada correctamente');
    expect(stub.publishes()).toHaveLength(1);
  });

  it.each([
    ['a refused key', null as 'close' | null, 'wrong-key', /^Worker error 401: \{"error":"Unauthorized"\}$/],
    ['a closed socket', 'close' as const, KEY, /^Error de red: /],
  ])('shows %s in the status line and a toast, leaving the time unset', async (_case, script, key, error) => {
    const store = await project({ web_calendar_enabled: true, public_token: 'tok' });
    stub.script(script);
    const { host } = await publicTab(store, stub.url, key);
    await click(publishButton(host));
    await until(() => host.querySelector('[data-status]') !== null, 'the publish');
    const status = host.querySelector('[data-status="failed"]')!;
    expect(status.textContent).toMatch(error);
    expect(toasts.at(-1)).toBe(`error: Error al publicar: ${status.textContent}`);
    expect((await store.getProperties())[0]!.last_published_at ?? null).toBeNull();
  });

  it('sends a key typed in the help box only in the Authorization header', async () => {
    const store = await project({ web_calendar_enabled: true, public_token: 'tok' });
    const { host, lines, workerConfig } = await publicTab(store, '', '');
    await fill(control(host, 'URL del Worker público'), `${stub.url}/`);
    await fill(control(host, 'Clave de administrador del Worker'), KEY);
    await click(button(host, 'Guardar Worker'));
    // the key is never shown again
    expect(control(host, 'Clave de administrador del Worker').value).toBe('');
    expect(await workerConfig.adminKey()).toBe(KEY);
    await click(publishButton(host));
    await until(() => host.querySelector('[data-status]') !== null, 'the publish');
    expect(stub.publishes()[0]!.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(lines.some((l) => l.includes('[WEB:PUBLISH]') && l.includes(stub.url))).toBe(true);
    expect(lines.filter((l) => l.includes(KEY))).toEqual([]);
    expect(host.innerHTML).not.toContain(KEY);
  });

  it.each([
    ['http://worker.example.com', false],
    ['https://user:pw@worker.example.com', false],
    ['http://127.0.0.1:8787', true],
    ['https://worker.example.com', true],
  ])('takes %s as the worker address: %s', async (url, taken) => {
    const store = await project();
    const { host, workerConfig } = await publicTab(store, '', '');
    await fill(control(host, 'URL del Worker público'), url);
    await click(button(host, 'Guardar Worker'));
    expect(workerConfig.url()).toBe(taken ? url : '');
    expect(host.querySelector('[data-block="worker"] [role="alert"]') !== null).toBe(!taken);
  });

  it.each([
    ['', 365],
    ['0', 365],
    ['abc', 365],
    ['30', 30],
  ])('stores the origins trimmed and the range %j as %d', async (range, days) => {
    const store = await project();
    const { host } = await publicTab(store);
    await fill(
      host.querySelector<HTMLTextAreaElement>('textarea') as unknown as HTMLInputElement,
      '  https://www.example.com  \n\n   \nhttps://reservas.example.org\n',
    );
    await fill(control(host, 'Rango Máximo Consultable (días)'), range);
    await click(switchOf(host, 'Mostrar precios'));
    await click(button(host, 'Guardar configuración'));
    const [saved] = await store.getProperties();
    expect([saved!.allowed_origins_json, saved!.max_range_days, saved!.show_prices]).toEqual([
      '["https://www.example.com","https://reservas.example.org"]',
      days,
      true,
    ]);
    expect(toasts.at(-1)).toBe('ok: Configuración web guardada');
  });

  it('rotates the token shown in the clear and copies it', async () => {
    const store = await project();
    const { host, env } = await publicTab(store);
    const token = host.querySelector<HTMLInputElement>('#public-token')!;
    expect(token.type).toBe('password');
    await click(button(host, 'Generar/Rotar'));
    expect([token.type, token.value]).toEqual(['text', 'a'.repeat(48)]);
    expect(toasts.at(-1)).toBe('ok: Token generado. Guarda la configuración.');
    await click(host.querySelector<HTMLElement>('button[title="Copiar token"]')!);
    expect(env.copy).toHaveBeenCalledWith('a'.repeat(48));
  });

  it('lists several properties and says so when there is none', async () => {
    const store = await project({ public_token: 'uno' });
    await store.saveProperty({ id: 'prop2', name: 'Casa Roja', public_token: 'dos' });
    const { host, unmount } = await publicTab(store);
    await fill(control(host, 'Propiedad'), 'prop2');
    await fill(host.querySelector<HTMLInputElement>('#public-token')!, 'dos-editado');
    // another tab and back: the same property and its unsaved form
    await openTab(host, 'Perfil');
    await openTab(host, 'Web Pública');
    expect(host.querySelector<HTMLInputElement>('#public-token')!.value).toBe('dos-editado');
    unmount();
    const empty = await openStore();
    await empty.execute('DELETE FROM properties');
    const page = await mount(empty, { tab: 'web_publica' });
    expect(page.host.textContent).toContain('No hay propiedades configuradas. Crea una propiedad primero.');
  });
});
