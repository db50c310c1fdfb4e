// @vitest-environment jsdom
// The guest pages over a real store, driven as a user does.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notifyDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { CheckInScan, applyTraveler, emptyScanForm, mergeScan } from './CheckInScan';
import { todayInZone } from './checkinService';
import { REVIEW_NOTES } from './mrz';
import { parseDocumentText, scanDocument } from './ocrParser';
import { connectGuestsStore } from './ports';
import type { Traveler } from './store';
import { TravelerDetail, Travelers } from './Travelers';
import type { GuestPagePorts } from './ui';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The OCR engine is no part of these tests: a scan reads the text it is given.
vi.mock('./ocrParser', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./ocrParser')>()),
  scanDocument: vi.fn(),
}));

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  // jsdom lays nothing out: the directory's scroller gets a window's size, so its rows are drawn
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
});
afterEach(() => {
  act(() => root.unmount());
  vi.restoreAllMocks();
});

const queued = vi.fn<GuestPagePorts['queueGuestEmail']>(async () => {});
const portsFor = (store: SQLiteStore): GuestPagePorts => ({
  getStore: () => store,
  getActivePropertyId: () => '',
  triggerDownload: vi.fn(),
  queueGuestEmail: queued,
});

function Where() {
  const location = useLocation();
  return <pre data-testid="where">{JSON.stringify({ path: location.pathname, state: location.state })}</pre>;
}

async function show(store: SQLiteStore, path: string) {
  connectGuestsStore(() => store);
  const ports = portsFor(store);
  await act(async () =>
    root.render(
      <MemoryRouter key={path} initialEntries={[path]}>
        <Routes>
          <Route path="/travelers" element={<Travelers ports={ports} />} />
          <Route path="/travelers/:id" element={<TravelerDetail ports={ports} />} />
          <Route path="/checkin-scan" element={<CheckInScan ports={ports} />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    ),
  );
  await settle();
}

const settle = () => act(async () => new Promise((r) => setTimeout(r, 10)));
const text = () => host.textContent ?? '';
const buttons = (label: string) =>
  [...host.querySelectorAll('button')].filter((b) => b.textContent?.trim() === label);
async function click(el: Element | undefined) {
  if (!el) throw new Error('nothing to click');
  await act(async () => (el as HTMLElement).click());
  await settle();
}
async function type(el: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const where = () => JSON.parse(host.querySelector('[data-testid="where"]')!.textContent!) as unknown;

const traveler = (id: string, extra: Partial<Traveler> = {}): Partial<Traveler> & { id: string } => ({
  id,
  nombre: id,
  ...extra,
});

describe('scan merge', () => {
  const typed = { ...emptyScanForm(), nombre: 'Tecleado', tipo_documento: 'DNI', email: 'a@b.es' };
  it.each([
    [
      '"OTRO" replaces "DNI"',
      { tipo_documento: 'OTRO' as const },
      { tipo_documento: 'OTRO', nombre: 'Tecleado' },
    ],
    [
      'an empty scanned name keeps the typed one',
      { nombre: '', apellidos: 'LÓPEZ', documento: 'X1', tipo_documento: 'PASAPORTE' as const },
      { nombre: 'Tecleado', apellidos: 'LÓPEZ', documento: 'X1', tipo_documento: 'PASAPORTE' },
    ],
    [
      'read values win, the rest stays',
      { nombre: 'ANA', fecha_nacimiento: '1980-01-01', nacionalidad: 'FRA', tipo_documento: 'DNI' as const },
      { nombre: 'ANA', fecha_nacimiento: '1980-01-01', nacionalidad: 'FRA', email: 'a@b.es' },
    ],
  ])('%s', (_name, scan, expected) => {
    expect(mergeScan(typed, scan)).toMatchObject(expected);
  });

  it('what is on file wins over what was scanned, empty stored values do not', () => {
    const form = { ...emptyScanForm(), nombre: 'ANA', apellidos: 'GARCIA', email: 'scan@x.es' };
    const stored = {
      id: 't',
      nombre: 'Ana',
      apellidos: '',
      email: null,
      telefono: '600',
      needs_document: false,
    };
    expect(applyTraveler(form, stored)).toMatchObject({
      nombre: 'Ana',
      apellidos: 'GARCIA',
      email: 'scan@x.es',
      telefono: '600',
    });
  });
});

describe('check-in list', () => {
  it('a refused copy shows the error toast and the request is still marked sent', async () => {
    const store = await openStore();
    const day = todayInZone(null);
    await store.executeWithParams(
      `INSERT INTO bookings (id, check_in, check_out, status, guest_name, external_ref, project_id)
       VALUES ('b1', ?, ?, 'confirmed', 'Lucía Pérez', 'HM-ABCDEF', 'p1')`,
      [day, day],
    );
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: vi.fn(() => Promise.reject(new Error('denied'))) },
    });
    const error = vi.spyOn(toast, 'error');
    await show(store, '/checkin-scan');
    expect(text()).toContain('Lucía Pérez');
    expect(text()).toContain('Ref: HM-ABCDEF');
    await click(buttons('Copia para WhatsApp')[0]);
    await vi.waitFor(() =>
      expect(error).toHaveBeenCalledWith('No se pudo copiar el mensaje (permiso denegado)'),
    );
    await vi.waitFor(async () =>
      expect(await store.query('SELECT status FROM checkin_requests')).toEqual([{ status: 'SENT' }]),
    );
    await vi.waitFor(() => expect(text()).toContain('Enviado'));
  });
});

describe('check-in scan', () => {
  const CARMEN = ['ESPANOLA<ESPANOLA<<CARMEN<<<<<'];
  const CLEAN = ['IDESPBAA000589599999999R<<<<<<', '8001014F3106028ESP<<<<<<<<<<<9', ...CARMEN];
  // a wrong control letter in the DNI number, a wrong check digit after the birth date
  const DAMAGED = ['IDESPBAA000589599999999T<<<<<<', '8001017F3106028ESP<<<<<<<<<<<9', ...CARMEN];

  beforeEach(() => {
    // jsdom has no image decoding: the photo is "reduced" to an empty JPEG
    vi.stubGlobal('createImageBitmap', async () => ({ width: 4, height: 3, close: () => {} }));
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({
      drawImage: () => {},
    } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,');
    Object.assign(URL, { createObjectURL: () => 'blob:photo', revokeObjectURL: () => {} });
  });
  afterEach(() => vi.unstubAllGlobals());

  async function scan(zone: readonly string[]) {
    vi.mocked(scanDocument).mockImplementation(async (_picture, onProgress) => {
      onProgress(1);
      return parseDocumentText(zone.join('\n'));
    });
    const input = host.querySelector<HTMLInputElement>('input[aria-label="Foto del documento"]')!;
    Object.defineProperty(input, 'files', {
      configurable: true,
      value: [new File(['x'], 'dni.jpg', { type: 'image/jpeg' })],
    });
    await act(async () => input.dispatchEvent(new Event('change', { bubbles: true })));
    await vi.waitFor(() => expect(host.querySelector('[data-scanning]')).toBeNull());
    await settle();
  }
  const input = (label: string) =>
    [...host.querySelectorAll('label')]
      .find((l) => l.querySelector('span')?.textContent === label)!
      .querySelector('input')!;
  const noteOf = (label: string) => {
    const describedBy = input(label).getAttribute('aria-describedby');
    return describedBy ? document.getElementById(describedBy)?.textContent : undefined;
  };

  it('marks beside its field what the zone does not prove, until the host edits it', async () => {
    const store = await openStore();
    await show(store, '/checkin-scan');
    await click(buttons('Escaneo Manual')[0]);

    await scan(CLEAN);
    expect(input('Documento').value).toBe('99999999R');
    expect(host.querySelectorAll('[data-review]')).toHaveLength(0);

    await scan(DAMAGED);
    expect(input('Documento').value).toBe('BAA000589');
    expect(noteOf('Documento')).toBe(REVIEW_NOTES.support);
    expect(input('Nacimiento').value).toBe('1980-01-01');
    expect(noteOf('Nacimiento')).toBe(REVIEW_NOTES.check);
    expect(input('Documento').getAttribute('aria-invalid')).toBe('true');

    await type(input('Documento'), '99999999R');
    expect(noteOf('Documento')).toBeUndefined();
    expect(noteOf('Nacimiento')).toBe(REVIEW_NOTES.check);
    expect(host.querySelectorAll('[data-review]')).toHaveLength(1);
  });
});

describe('"Enviar por Email"', () => {
  /** One arrival today, its guest on file with `email`, and an SMTP host set. */
  async function arrivalOf(email: string | null) {
    const store = await openStore();
    const day = todayInZone(null);
    await store.saveTraveler({ ...traveler('t1'), nombre: 'Lucía', email } as Traveler);
    await store.executeWithParams(
      `INSERT INTO bookings (id, property_id, traveler_id, check_in, check_out, status, guest_name, project_id)
       VALUES ('b1', 'prop_default', 't1', ?, ?, 'confirmed', 'Lucía Pérez', 'p1')`,
      [day, day],
    );
    await store.saveSettings({ ...(await store.getSettings()), smtp_host: 'smtp.example.org' });
    return store;
  }
  const status = async (store: SQLiteStore) =>
    (await store.query('SELECT status FROM checkin_requests')).map((r) => r.status);

  beforeEach(() => {
    queued.mockReset().mockResolvedValue(undefined);
  });

  it('queues an e-mail with the link to the guest, in the booking, and only then marks the request sent', async () => {
    const store = await arrivalOf('lucia@example.org');
    const success = vi.spyOn(toast, 'success');
    queued.mockImplementation(async () => {
      expect(await status(store)).toEqual(['PENDING']);
    });
    await show(store, '/checkin-scan');
    await click(buttons('Enviar por Email')[0]);
    await vi.waitFor(() =>
      expect(success).toHaveBeenCalledWith('Solicitud enviada por email', expect.anything()),
    );
    const [token] = (await store.query('SELECT token FROM checkin_requests')).map((r) => String(r.token));
    expect(queued).toHaveBeenCalledExactlyOnceWith({
      travelerId: 't1',
      bookingId: 'b1',
      propertyId: 'prop_default',
      subject: 'Registro de viajeros para tu estancia',
      body: expect.stringContaining(`/checkin/${token!}`) as string,
    });
    expect(await status(store)).toEqual(['SENT']);
  });

  it.each([
    ['the guest has no address', null, null, /no tiene email/],
    [
      'the queue refuses the message',
      'lucia@example.org',
      new Error('FOREIGN KEY'),
      /^Error al enviar email$/,
    ],
  ])('%s: an error toast, and the request stays pending', async (_case, email, refusal, shown) => {
    const store = await arrivalOf(email);
    if (refusal) queued.mockRejectedValue(refusal);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const error = vi.spyOn(toast, 'error');
    await show(store, '/checkin-scan');
    await click(buttons('Enviar por Email')[0]);
    await vi.waitFor(() =>
      expect(error.mock.calls.map(([m]) => m)).toContainEqual(expect.stringMatching(shown)),
    );
    expect(queued).toHaveBeenCalledTimes(refusal ? 1 : 0);
    expect(await status(store)).toEqual(['PENDING']);
  });
});

describe('traveller directory', () => {
  async function seeded() {
    const store = await openStore();
    const people = [
      traveler('t1', { nombre: 'Ana', apellidos: 'GARCÍA LÓPEZ', documento: '12345678Z', email: 'ana@x.es' }),
      traveler('t2', { nombre: 'Bruno', apellidos: 'Díaz', documento: 'X9999999J', telefono: '600 111 222' }),
      traveler('t3', { nombre: 'Carla', apellidos: 'Sin Documento', email: 'ANA@x.es' }),
      traveler('t4', { nombre: 'Dario', apellidos: 'Estancias' }),
    ];
    for (const p of people) await store.saveTraveler(p);
    // Ana's signature (e-mail) holds two bookings between her and Carla; Dario has two stays of one booking.
    await store.executeWithParams(
      `INSERT INTO bookings (id, traveler_id, check_in, status, project_id) VALUES
        ('b1', 't1', '2025-01-01', 'confirmed', 'p1'), ('b2', 't3', '2025-02-01', 'confirmed', 'p1'),
        ('b3', 't4', '2025-03-01', 'confirmed', 'p1'), ('b4', 't2', '2025-04-01', 'confirmed', 'p1')`,
    );
    for (const [id, who, day, apt] of [
      ['s1', 't4', '2025-03-01', 'a1'],
      ['s2', 't4', '2025-03-02', null],
      ['s3', 'gone', '2025-05-01', null],
    ] as const) {
      await store.saveStay({
        id,
        traveler_id: who,
        apartment_id: apt,
        check_in: day,
        check_out: '2025-06-01',
        source: 'IMPORT',
      });
    }
    return store;
  }

  const rows = () =>
    [...host.querySelectorAll('[data-testid="traveler-row"]')].map((r) => r.querySelector('td')!.textContent);
  const counter = () => host.querySelector('[data-testid="traveler-count"]')!.textContent;

  it('searches by name or document in any case, counts shown over total, marks recurring guests', async () => {
    const store = await seeded();
    await show(store, '/travelers');
    expect(counter()).toBe('4 / 4');
    expect(rows()).toEqual([
      'AGAna GARCÍA LÓPEZRecurrente',
      'BDBruno Díaz',
      'CSCarla Sin DocumentoRecurrente',
      'DEDario Estancias',
    ]);
    const search = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    for (const [query, expected] of [
      ['garcía', ['Ana']],
      ['x9999', ['Bruno']],
      ['sin doc', ['Carla']],
      ['nadie', []],
    ] as const) {
      await type(search, query);
      expect(rows().map((r) => /^[A-Z?]{1,2}(\S+)/.exec(r!)![1])).toEqual(expected);
      expect(counter()).toBe(`${expected.length} / 4`);
    }
    expect(text()).toContain('No se encontraron viajeros.');
    await click(buttons('Historial Global')[0]);
    const stays = [...host.querySelectorAll('[data-testid="stay-row"]')].map((r) => r.textContent);
    expect(stays).toEqual([
      '2025-05-01 → 2025-06-01IMPORTPendiente de unidad',
      'Dario Estancias2025-03-02 → 2025-06-01IMPORTPendiente de unidad',
      'Dario Estancias2025-03-01 → 2025-06-01IMPORTAuto-asignado',
    ]);
  });

  it('a data-changed signal reads the directory again only when its tables were written', async () => {
    const store = await seeded();
    await show(store, '/travelers');
    const reads = vi.spyOn(store, 'getTravelers');
    // another page writes its own table and signals: nothing of the directory changed
    await store.saveProperty({ id: 'prop_x', name: 'Otra' });
    await act(async () => notifyDataChanged('all'));
    await settle();
    expect(reads).not.toHaveBeenCalled();
    // a channel pass writes bookings: their counts are read again, the directory is not
    const counts = vi.spyOn(store, 'countBookingsByTraveler');
    await store.executeWithParams(
      "INSERT INTO bookings (id, apartment_id, traveler_id, check_in, check_out) VALUES ('b_x', 'a', 't1', '2025-07-01', '2025-07-03')",
    );
    await act(async () => notifyDataChanged('all'));
    await settle();
    expect(reads).not.toHaveBeenCalled();
    expect(counts).toHaveBeenCalledTimes(1);
    await store.saveTraveler(traveler('t5', { nombre: 'Elena', apellidos: 'Nueva' }));
    await act(async () => notifyDataChanged('all'));
    await settle();
    expect(reads).toHaveBeenCalledTimes(1);
    expect(counter()).toBe('5 / 5');
  });

  it('"Enviar Mensaje" opens the inbox with the traveller, from the list without opening the row', async () => {
    const store = await seeded();
    await show(store, '/travelers');
    await click(host.querySelectorAll('[data-testid="traveler-row"] button[title="Enviar Mensaje"]')[1]);
    expect(where()).toEqual({ path: '/comms', state: { travelerId: 't2' } });
  });

  it('the card shows identity, stays and the message button; an unknown id is not found', async () => {
    const store = await seeded();
    await show(store, '/travelers/t4');
    expect(text()).toContain('Dario Estancias');
    expect(text()).not.toContain('Huésped Recurrente');
    expect(text()).toContain('2 Registros');
    expect([...host.querySelectorAll('[data-testid="card-stay-row"]')].map((r) => r.textContent)).toEqual([
      '2025-03-02 → 2025-06-01Pendiente de asignarIMPORT',
      '2025-03-01 → 2025-06-01Unidad AsignadaIMPORT',
    ]);
    expect(text()).toContain('Sin correo electrónico');
    await click(buttons('Enviar Mensaje')[0]);
    expect(where()).toEqual({ path: '/comms', state: { travelerId: 't4' } });

    await show(store, '/travelers/t1');
    expect(text()).toContain('Huésped Recurrente');
    expect(text()).toContain('Firma Multi-registro');

    await show(store, '/travelers/nope');
    expect(text()).toContain('Viajero no encontrado');
    await click(buttons('Volver a la lista')[0]);
    expect(counter()).toBe('4 / 4');
  });

  it('a long stay history draws the newest rows in view, not every stay', async () => {
    const store = await seeded();
    await store.transaction((tx) => {
      for (let i = 0; i < 2000; i++)
        tx.executeRepeated(
          "INSERT INTO stays (id, traveler_id, check_in, source, project_id) VALUES (?, 't4', ?, 'CSV', 'p1')",
          [`h${i}`, `2024-${String(1 + (i % 12)).padStart(2, '0')}-01`],
        );
    });
    await show(store, '/travelers');
    await click(buttons('Historial Global')[0]);
    const drawn = [...host.querySelectorAll('[data-testid="stay-row"]')].map((r) => r.textContent);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThan(200);
    expect(drawn.slice(0, 3)).toEqual([
      '2025-05-01 → 2025-06-01IMPORTPendiente de unidad',
      'Dario Estancias2025-03-02 → 2025-06-01IMPORTPendiente de unidad',
      'Dario Estancias2025-03-01 → 2025-06-01IMPORTAuto-asignado',
    ]);
    // while the history is shown, a data-changed signal reads it again
    await store.saveStay({ id: 'new', traveler_id: 't1', check_in: '2026-01-01', source: 'SCAN' });
    await act(async () => notifyDataChanged('travelers'));
    await settle();
    expect(host.querySelector('[data-testid="stay-row"]')?.textContent).toBe(
      'Ana GARCÍA LÓPEZ2026-01-01 → SCANPendiente de unidad',
    );
  });
});
