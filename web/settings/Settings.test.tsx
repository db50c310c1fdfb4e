// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('sonner', async () => (await import('./toasts.test-support')).recordedToasts(toasts));

const { CredentialVault, memoryKeyStore, setCredentialVault } = await import('../store');
const { openStore } = await import('../store/test-helpers');
const { SmtpService } = await import('../comms');
const kit = await import('./settings-kit.test-support');
const { button, click, control, fill, openTab, pagePerTest, saveAll, settle, storedRow, switchOf, until } =
  kit;

const page = pagePerTest(toasts);
const { mount } = page;

describe('settings form', () => {
  it('the fiscal identity is the one fiscal record: shown as the ledger stored it, saved back into it', async () => {
    const store = await openStore();
    await store.saveFiscalProfile({
      tipo_fiscal: 'AUTONOMO',
      nombre_razon_social: 'Ana Ruiz SL',
      nif_cif: 'B11111111',
      domicilio_fiscal: null,
      provincia: 'Cádiz',
      email: null,
      telefono: null,
      regimen_iva: null,
      iva_defecto: 21,
    });
    const { host } = await mount(store);
    expect(control(host, 'Razón Social').value).toBe('Ana Ruiz SL');
    expect(control(host, 'NIF/CIF').value).toBe('B11111111');
    expect(control(host, 'Tipo de Régimen').value).toBe('AUTONOMO');
    await fill(control(host, 'NIF/CIF'), 'B22222222');
    await saveAll(host, store);
    await until(async () => (await store.getFiscalProfile())?.nif_cif === 'B22222222', 'the fiscal record');
    // the ledger's own fields stay
    expect(await store.getFiscalProfile()).toMatchObject({
      tipo_fiscal: 'AUTONOMO',
      provincia: 'Cádiz',
      iva_defecto: 21,
    });
  });

  it('shows a new project with the defaults of an empty row', async () => {
    const store = await openStore();
    const { host } = await mount(store);
    expect(host.querySelector('[aria-selected="true"]')?.textContent).toBe('Perfil');
    expect([...host.querySelectorAll('[role="tab"]')].map((t) => t.textContent)).toEqual([
      'Perfil',
      'Email Ingest & Reservas',
      'Email SMTP',
      'Políticas (Default)',
      'Web Pública',
      'Backup',
      'Sincronización (BYOC)',
    ]);
    const shown: Record<string, string> = {};
    for (const label of ['Tipo de Régimen', 'Moneda', 'Zona Horaria', 'Formato de Fecha'])
      shown[label] = control(host, label).value;
    expect(shown).toEqual({
      'Tipo de Régimen': '',
      Moneda: 'EUR',
      'Zona Horaria': 'Europe/Madrid',
      'Formato de Fecha': 'DD/MM/YYYY',
    });
    // no regime stored: the select asks for one, it shows none the row does not hold
    const regime = control(host, 'Tipo de Régimen') as unknown as HTMLSelectElement;
    expect(regime.selectedOptions[0]?.textContent).toBe('Selecciona…');
    expect(host.textContent).not.toContain('Copropietarios');
    await openTab(host, 'Email Ingest & Reservas');
    expect([
      switchOf(host, 'Completado Manual').checked,
      switchOf(host, 'Requerir Detalles').checked,
    ]).toEqual([true, false]);
    await openTab(host, 'Email SMTP');
    expect(control(host, 'Puerto SMTP *').value).toBe('465');
    expect(button(host, 'MANUAL (Seguro)').getAttribute('aria-pressed')).toBe('true');
    expect(button(host, 'AUTOMÁTICO').getAttribute('aria-pressed')).toBe('false');
    expect(control(host, 'Contraseña SMTP *').getAttribute('autocomplete')).toBe('new-password');
  });

  it('keeps a stored manual completion of 0 when saved unchanged', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), allow_manual_completion: 0 });
    const { host } = await mount(store, { tab: 'email_ingest' });
    expect(switchOf(host, 'Completado Manual').checked).toBe(false);
    await saveAll(host, store);
    expect((await storedRow(store)).allow_manual_completion).toBe(0);
  });

  it('brings co-owners back in order with their shares', async () => {
    const store = await openStore();
    let { host, unmount } = await mount(store);
    await fill(control(host, 'Tipo de Régimen'), 'IRPF_PARTICULAR');
    expect(host.textContent).toContain(
      'No hay propietarios añadidos. Se asumirá 100% para el titular principal.',
    );
    for (const [name, nif, share] of [
      ['Ana Ruiz', '12345678Z', '60.5'],
      ['Luis Gil', 'X1234567L', 'abc'],
      ['Eva Sol', '87654321X', '39.5'],
    ]) {
      await click(button(host, 'Añadir Propietario'));
      const row = host.querySelector(`[data-owner="${host.querySelectorAll('[data-owner]').length - 1}"]`)!;
      const [n, f, s] = [...row.querySelectorAll('input')];
      await fill(n!, name!);
      await fill(f!, nif!);
      await fill(s!, share!);
    }
    // the middle one removed
    await click(host.querySelector('[data-owner="1"] button[aria-label="Eliminar propietario"]')!);
    await saveAll(host, store);
    unmount();
    ({ host, unmount } = await mount(store));
    page.current = { ...page.current!, unmount };
    const rows = [...host.querySelectorAll('[data-owner]')].map((r) =>
      [...r.querySelectorAll('input')].map((i) => i.value),
    );
    expect(rows).toEqual([
      ['Ana Ruiz', '12345678Z', '60.5'],
      ['Eva Sol', '87654321X', '39.5'],
    ]);
    const stored = JSON.parse(String((await storedRow(store)).owners_json)) as { share: number }[];
    expect(stored.map((o) => o.share)).toEqual([60.5, 39.5]);
  });

  it('stores no port for an emptied field and shows 465 again', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), smtp_port: 587 });
    const { host } = await mount(store, { tab: 'smtp' });
    expect(control(host, 'Puerto SMTP *').value).toBe('587');
    await fill(control(host, 'Puerto SMTP *'), '');
    expect(control(host, 'Puerto SMTP *').value).toBe('465');
    await saveAll(host, store);
    expect((await storedRow(store)).smtp_port).toBeNull();
  });

  it('keeps the WebDAV account when the sync switch is turned off', async () => {
    const store = await openStore();
    await store.saveSettings({
      ...(await store.getSettings()),
      webdav_sync_enabled: 1,
      webdav_url: 'https://dav.example.com/remote.php/dav/files/ana/',
      webdav_user: 'ana',
      webdav_pass: 'clave-ñ€',
    });
    const { host } = await mount(store, { tab: 'sync' });
    expect(control(host, 'Contraseña / App Token').getAttribute('autocomplete')).toBe('new-password');
    await click(switchOf(host, 'Estado de Sincronización'));
    expect(host.textContent).not.toContain('URL WebDAV (Endpoint)');
    await saveAll(host, store);
    const saved = await store.getSettings();
    expect([saved.webdav_sync_enabled, saved.webdav_url, saved.webdav_user, saved.webdav_pass]).toEqual([
      0,
      'https://dav.example.com/remote.php/dav/files/ana/',
      'ana',
      'clave-ñ€',
    ]);
  });

  it('drops unsaved edits when the page is left', async () => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), business_name: 'Casa Vieja' });
    let { host, unmount } = await mount(store);
    await fill(control(host, 'Nombre del Negocio'), 'Casa Nueva');
    await openTab(host, 'Backup');
    await openTab(host, 'Perfil');
    expect(control(host, 'Nombre del Negocio').value).toBe('Casa Nueva');
    unmount();
    expect((await storedRow(store)).business_name).toBe('Casa Vieja');
    ({ host, unmount } = await mount(store));
    page.current = { ...page.current!, unmount };
    expect(control(host, 'Nombre del Negocio').value).toBe('Casa Vieja');
  });

  it('keeps the columns other parts wrote since the page read the row', async () => {
    const store = await openStore();
    const { host } = await mount(store);
    // the shell changes the interface scale and the channel manager a flag meanwhile
    await store.saveSettings({
      ...(await store.getSettings()),
      ui_scale: 1.25,
      hold_minutes: 40,
      enable_minimal_bookings_from_ical: 1,
    });
    await fill(control(host, 'Nombre del Negocio'), 'Casa Azul');
    await saveAll(host, store);
    const row = await storedRow(store);
    expect([
      row.business_name,
      row.ui_scale,
      row.hold_minutes,
      row.enable_minimal_bookings_from_ical,
    ]).toEqual(['Casa Azul', 1.25, 40, 1]);
  });

  it.each([
    ['https://instagram.com/casa', 'https://instagram.com/casa'],
    ['http://facebook.com/casa', 'http://facebook.com/casa'],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['instagram.com/casa', null],
  ])('makes %s a social link: %s', async (typed, href) => {
    const store = await openStore();
    const { host } = await mount(store);
    await fill(control(host, 'Instagram'), typed);
    const link = host.querySelector('a[aria-label="Instagram"]');
    expect(link?.getAttribute('href') ?? null).toBe(href);
    if (link)
      expect([link.getAttribute('target'), link.getAttribute('rel')]).toEqual([
        '_blank',
        'noopener noreferrer',
      ]);
  });

  it('never writes a typed password into the database bytes', async () => {
    const store = await openStore();
    const { host } = await mount(store, { tab: 'smtp' });
    await fill(control(host, 'Contraseña SMTP *'), 'smtp-secreto-Ñ1');
    await openTab(host, 'Sincronización (BYOC)');
    await click(switchOf(host, 'Estado de Sincronización'));
    await fill(control(host, 'Contraseña / App Token'), 'dav-secreto-Ñ2');
    await saveAll(host, store);
    const bytes = new TextDecoder('utf-8', { fatal: false }).decode(await store.export());
    expect([bytes.includes('smtp-secreto'), bytes.includes('dav-secreto')]).toEqual([false, false]);
    const saved = await store.getSettings();
    expect([saved.smtp_pass, saved.webdav_pass]).toEqual(['smtp-secreto-Ñ1', 'dav-secreto-Ñ2']);
  });

  it.each([
    ['smtp_pass', 'smtp', 'Contraseña SMTP *', {}],
    ['webdav_pass', 'sync', 'Contraseña / App Token', { webdav_sync_enabled: 1 }],
  ] as const)(
    'shows %s sealed elsewhere as empty with a note, and keeps it when saved unchanged',
    async (column, tab, label, over) => {
      const store = await openStore();
      await store.saveSettings({ ...(await store.getSettings()), ...over, [column]: 'de-otro-equipo' });
      const sealed = (await storedRow(store))[column];
      setCredentialVault(new CredentialVault(memoryKeyStore()));
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { host } = await mount(store, { tab });
      expect(control(host, label).value).toBe('');
      expect(host.textContent).toContain('Guardada en otro dispositivo: vuelve a introducirla.');
      await saveAll(host, store);
      expect((await storedRow(store))[column]).toBe(sealed);
    },
  );

  it('alerts a failed save and keeps the working copy', async () => {
    const store = await openStore();
    const { host, env } = await mount(store);
    await fill(control(host, 'Nombre del Negocio'), 'Casa Azul');
    vi.spyOn(store, 'saveSettings').mockRejectedValueOnce(new Error('disk I/O error'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await saveAll(host, store);
    expect(env.alert).toHaveBeenCalledWith('Error al guardar la configuración');
    expect(control(host, 'Nombre del Negocio').value).toBe('Casa Azul');
    await saveAll(host, store);
    expect((await storedRow(store)).business_name).toBe('Casa Azul');
  });

  it('offers a retry when the row cannot be read', async () => {
    const store = await openStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const read = vi.spyOn(store, 'getSettings').mockRejectedValueOnce(new Error('no such table'));
    const { host } = await mount(store);
    expect(host.textContent).toContain('No se pudo cargar la configuración del proyecto.');
    read.mockRestore();
    await click(button(host, 'Reintentar'));
    expect(control(host, 'Nombre del Negocio')).toBeTruthy();
  });
});

describe('SMTP test send', () => {
  const instant = new SmtpService({ random: () => 0.5, wait: async () => {}, now: () => 0 });

  it.each([
    [{}, ["error: Configura el 'Email Remitente' primero."], 0],
    [
      { email_outgoing_from: 'yo@example.com' },
      [
        'loading: Enviando prueba...',
        'error: Fallo en el envío: Configuración incompleta: Servidor SMTP, Usuario SMTP, Contraseña SMTP',
      ],
      1,
    ],
    [
      {
        email_outgoing_from: 'yo@example.com',
        smtp_host: 'smtp.example.com',
        smtp_user: 'yo',
        smtp_pass: 'x',
      },
      ['loading: Enviando prueba...', 'ok: Email de prueba enviado correctamente'],
      1,
    ],
  ])('with %o shows %o', async (fields, shown, sends) => {
    const store = await openStore();
    await store.saveSettings({ ...(await store.getSettings()), ...fields });
    const sendEmail = vi.fn(
      (to: string, s: string, h: string, settings: Parameters<typeof instant.sendEmail>[3]) =>
        instant.sendEmail(to, s, h, settings),
    );
    const { host } = await mount(store, { tab: 'smtp', env: { sendEmail } });
    await click(button(host, 'Probar Configuración'));
    await until(() => toasts.length === shown.length, 'the toasts');
    expect(toasts).toEqual(shown);
    expect(sendEmail).toHaveBeenCalledTimes(sends);
    if (sends)
      expect(sendEmail.mock.calls[0]!.slice(0, 2)).toEqual([
        'yo@example.com',
        'Prueba de Configuración SMTP - Varnelo',
      ]);
  });

  it('sends with unsaved edits', async () => {
    const store = await openStore();
    const sendEmail = vi.fn(async (_to: string) => ({ success: true as const }));
    const { host } = await mount(store, { tab: 'smtp', env: { sendEmail } });
    await fill(control(host, 'Email Remitente (Outgoing From) *'), 'nuevo@example.com');
    await click(button(host, 'Probar Configuración'));
    await until(() => sendEmail.mock.calls.length > 0, 'the send');
    expect(sendEmail.mock.calls[0]![0]).toBe('nuevo@example.com');
    expect((await storedRow(store)).email_outgoing_from).toBeNull();
  });
});

describe('project tools', () => {
  it.each([
    [null, true, 'true'],
    ['true', false, null],
    ['1', true, 'true'],
  ])('the debug switch stored %s, turned %s, leaves %s', async (before, turnOn, after) => {
    const store = await openStore();
    const { host, env } = await mount(store, {
      env: {
        storage: (() => {
          const kept = new Map<string, string>(before === null ? [] : [['varnelo_debug_mode', before]]);
          const s = {
            getItem: (k: string) => kept.get(k) ?? null,
            setItem: (k: string, v: string) => void kept.set(k, v),
            removeItem: (k: string) => void kept.delete(k),
          } as unknown as Storage;
          return () => s;
        })(),
      },
    });
    const toggle = switchOf(host, 'Activar Modo Debug');
    expect(toggle.checked).toBe(before === 'true');
    expect(turnOn).toBe(!toggle.checked);
    await click(toggle);
    expect(env.storage()!.getItem('varnelo_debug_mode')).toBe(after);
    expect(env.reload).toHaveBeenCalledOnce();
  });

  it.each([
    ['answered no', false, true, 0, 0],
    ['answered yes', true, true, 1, 1],
    ['kept open by the manager', true, false, 1, 0],
  ])('closing %s', async (_case, yes, closes, closeCalls, reloads) => {
    const store = await openStore();
    const closeProject = vi.fn(async () => closes);
    const { host, env } = await mount(store, {
      ports: { closeProject },
      env: { confirm: vi.fn(async () => yes) },
    });
    await click(button(host, 'Cerrar Sesión'));
    expect(env.confirm).toHaveBeenCalledWith('¿Estás seguro de que quieres cerrar este proyecto?');
    await settle(600);
    const calls = () => [
      closeProject.mock.calls.length,
      (env.reload as ReturnType<typeof vi.fn>).mock.calls.length,
    ];
    // a busy machine may fire the reload late; a wrong count still fails below
    await until(() => calls()[0] === closeCalls && calls()[1] === reloads, 'the close').catch(
      () => undefined,
    );
    expect(calls()).toEqual([closeCalls, reloads]);
  });
});
