// @vitest-environment jsdom
// The channel manager page and its parts over a real store, driven as a user does.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notifyDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { ConnectionStatusBadge } from './badges';
import { ChannelManager } from './ChannelManager';
import { CHANNEL_WORKER_ADMIN_KEY_KEY } from './config';
import { MISSING_ADMIN_KEY, icalPublisher } from './ical-publish';
import { GeneralView } from './GeneralView';
import { URL_PLAIN_HTTP_WARNING, URL_SCHEME_REFUSED, feedStats, proxyUsed, type Booking } from './page-model';
import { connectChannelOnline, connectChannelProject } from './ports';
import type { ProvisionalBooking } from './proposals';
import { ProvisionalReviewPanel } from './ProvisionalReviewPanel';
import { parseICal } from './ical-parser';
import { reconcileBookings } from './reconcile';
import { SourceForm, EMPTY_SOURCE } from './SourceForm';
import type { CalendarEvent, ChannelConnection } from './store';
import { syncEngine } from './sync-engine';
import { SyncScheduler } from './sync-scheduler';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
let store: SQLiteStore;
let alerts: string[];
let answers: boolean[];
let questions: string[];

beforeEach(async () => {
  host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  alerts = [];
  questions = [];
  answers = [];
  vi.stubGlobal('alert', (m: string) => alerts.push(m));
  vi.stubGlobal('confirm', (m: string) => {
    questions.push(m);
    return answers.shift() ?? true;
  });
  store = await openStore('p1');
  await store.saveProperty({ id: 'prop1', name: 'Casa Mar' });
  await store.saveApartment({ id: 'apt1', property_id: 'prop1', name: 'Ático Sol' });
  await store.saveApartment({ id: 'apt2', property_id: 'prop1', name: 'Bajo Jardín' });
  connectChannelProject({
    store: () => store,
    isProjectLoaded: () => false,
    currentMode: () => 'real',
    saveProject: async () => {},
  });
});
afterEach(() => {
  act(() => root.unmount());
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const settle = () => act(async () => new Promise((r) => setTimeout(r, 20)));
const text = () => host.textContent ?? '';
async function render(node: React.ReactNode) {
  await act(async () => root.render(node));
  await settle();
}
function button(label: string | RegExp, within: ParentNode = host): HTMLButtonElement {
  const found = [...within.querySelectorAll('button')].find((b) =>
    typeof label === 'string'
      ? b.textContent?.trim() === label.trim() || b.title === label || b.getAttribute('aria-label') === label
      : label.test(b.textContent ?? ''),
  );
  if (!found) throw new Error(`no button ${String(label)}`);
  return found;
}
async function click(el: Element) {
  await act(async () => (el as HTMLElement).click());
  await settle();
}
async function type(el: Element | null, value: string) {
  if (!el) throw new Error('no field');
  const field = el as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')!.set!;
  await act(async () => {
    setter.call(field, value);
    field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  });
}
const field = (label: string) =>
  [...host.querySelectorAll('label')]
    .find((l) => l.textContent?.trim().startsWith(label))
    ?.querySelector('input, select, textarea') ?? null;

describe('ConnectionStatusBadge', () => {
  const now = Date.UTC(2026, 5, 1, 12);
  it.each([
    [{ enabled: false, last_status: 'OK', last_sync: now }, ' Pausado', false],
    [{ enabled: false, last_status: 'ERROR', last_sync: 0 }, ' Pausado', false],
    [{ enabled: true, last_status: 'OK', last_sync: now - 7_200_000 }, 'Sincronizado', true],
    [{ enabled: true, last_status: 'OK', last_sync: now - 7_200_001 }, 'Desactualizado', true],
    [{ enabled: true, last_status: 'ERROR', last_sync: now }, 'Error', true],
    [{ enabled: true, last_status: 'OFFLINE', last_sync: now }, 'Offline', true],
    [{ enabled: true, last_status: 'BLOCKED', last_sync: now }, 'Bloqueado', true],
    [{ enabled: true, last_status: 'INVALID_TOKEN', last_sync: now }, 'Token Caducado', true],
    [{ enabled: true, last_status: 'TOKEN_CADUCADO', last_sync: now }, 'Token Caducado', true],
    [{ enabled: true, last_status: 'PENDING', last_sync: 0 }, 'Pendiente', false],
  ])('%o reads %j', async (connection, label, withTime) => {
    await render(<ConnectionStatusBadge connection={connection} now={now} />);
    const [badge, time] = [...host.querySelectorAll('[data-status] > span')].map((s) => s.textContent);
    expect(badge).toBe(label);
    expect(time !== undefined).toBe(withTime);
    if (withTime) expect(time).toMatch(/^\d\d\/\d\d\/\d{4} \d\d:\d\d$/);
  });
});

describe('the source form', () => {
  async function openForm() {
    await render(<ChannelManager />);
    await click(host.querySelector('[data-apartment="apt1"]')!);
    await click(button(' Añadir Fuente'));
  }
  const saved = () => store.getChannelConnections('apt1');

  it('saves a new source with an empty alias under its channel name, and priority 0 as 0', async () => {
    await openForm();
    await type(field('URL del Calendario'), '  https://www.airbnb.es/calendar/ical/1.ics  ');
    await type(host.querySelector('input[type="range"]'), '0');
    await click(button('Guardar'));
    const [c] = await saved();
    expect(c).toMatchObject({
      apartment_id: 'apt1',
      channel_name: 'AIRBNB',
      alias: '',
      ical_url: 'https://www.airbnb.es/calendar/ical/1.ics',
      priority: 0,
      enabled: true,
      force_direct: false,
      connection_type: 'ICAL',
      last_sync: 0,
      last_status: 'PENDING',
      sync_log: 'Creado. Pendiente de sync.',
    });
    expect(host.querySelector('[role="dialog"]')).toBeNull();
    const card = host.querySelector(`[data-connection="${c!.id}"]`)!;
    expect(card.querySelector('.font-black')?.textContent).toBe('AIRBNB');
  });

  it('an edit keeps the id, apartment, status, log and times', async () => {
    const stored: ChannelConnection = {
      id: 'c1',
      apartment_id: 'apt1',
      channel_name: 'BOOKING',
      alias: 'Principal',
      ical_url: 'https://admin.booking.com/ical/1.ics',
      priority: 70,
      enabled: true,
      last_status: 'OK',
      last_sync: 1_700_000_000_000,
      created_at: 1_600_000_000_000,
      sync_log: 'Descarga OK (3 eventos)',
      http_etag: '"abc"',
    };
    await store.saveChannelConnection(stored);
    await render(<ChannelManager />);
    await click(host.querySelector('[data-apartment="apt1"]')!);
    await click(button('Editar fuente'));
    expect((field('Nombre / Alias') as HTMLInputElement).value).toBe('Principal');
    await type(field('Nombre / Alias'), 'Booking 2');
    await type(field('Canal / Plataforma'), 'VRBO');
    await click(button('Guardar'));
    expect(await saved()).toEqual([
      {
        ...stored,
        alias: 'Booking 2',
        channel_name: 'VRBO',
        force_direct: false,
        content_hash: null,
        http_last_modified: null,
        connection_type: 'ICAL',
      },
    ]);
  });

  it.each([
    ['', 'URL iCal requerida', false],
    ['ftp://feeds.example/cal.ics', URL_SCHEME_REFUSED, false],
    ['javascript:alert(1)', URL_SCHEME_REFUSED, false],
    ['file:///etc/passwd', URL_SCHEME_REFUSED, false],
    ['data:text/calendar,BEGIN', URL_SCHEME_REFUSED, false],
    ['no es una url', URL_SCHEME_REFUSED, false],
    ['https://cal.example/a.ics', null, true],
    ['http://cal.example/a.ics', null, true],
    ['mock://demo', null, true],
  ])('the URL %j: alert %j, saved %s', async (url, alert, stored) => {
    await openForm();
    await type(field('URL del Calendario'), url);
    if (url.startsWith('http:')) expect(text()).toContain(URL_PLAIN_HTTP_WARNING);
    else expect(text()).not.toContain(URL_PLAIN_HTTP_WARNING);
    await click(button('Guardar'));
    expect(alerts).toEqual(alert ? [alert] : []);
    expect((await saved()).length).toBe(stored ? 1 : 0);
    // a refused address keeps the form open with what was typed
    expect(host.querySelector('[aria-label="Configurar Fuente"]') !== null).toBe(!stored);
  });

  it('offers the test feeds of the page’s own origin, and none off http(s)', async () => {
    const onSave = vi.fn();
    const form = (origin: string) => (
      <SourceForm
        initial={EMPTY_SOURCE}
        origin={origin}
        onCancel={() => {}}
        onSave={onSave}
        onRefused={() => {}}
      />
    );
    await render(form('http://127.0.0.1:4173'));
    await click(button('Usar Mock Booking (Test)'));
    expect((field('URL del Calendario') as HTMLInputElement).value).toBe(
      'http://127.0.0.1:4173/mock_booking.ics',
    );
    await click(button('Usar Mock Airbnb (Test)'));
    expect((field('URL del Calendario') as HTMLInputElement).value).toBe(
      'http://127.0.0.1:4173/mock_airbnb.ics',
    );
    await render(form('varnelo://localhost'));
    expect(text()).not.toContain('Usar Mock');
  });
});

function booking(id: string, extra: Partial<Booking>): Booking {
  return {
    id,
    apartment_id: 'apt1',
    property_id: 'prop1',
    check_in: '2026-07-01',
    check_out: '2026-07-04',
    status: 'confirmed',
    total_price: 100,
    guest_name: `Guest ${id}`,
    source: 'AIRBNB',
    external_ref: `uid-${id}`,
    conflict_detected: false,
    ...extra,
  };
}

describe('the general view', () => {
  const view = (bookings: Booking[], connections: ChannelConnection[] = []) =>
    render(
      <GeneralView
        apartments={[
          { id: 'apt1', property_id: 'prop1', name: 'Ático Sol' },
          { id: 'apt2', property_id: 'prop1', name: 'Bajo Jardín' },
        ]}
        connections={connections}
        bookings={bookings}
        reload={() => {}}
        openSourceForm={() => {}}
      />,
    );

  it('shows one card per overlapping pair, both sides named; a lone or stale flag makes none', async () => {
    await view([
      booking('stale', { conflict_detected: true, check_in: '2026-09-01', check_out: '2026-09-04' }),
      booking('a', { conflict_detected: true, source: 'BOOKING', guest_name: 'Élodie' }),
      booking('b', { conflict_detected: true, check_in: '2026-07-03', check_out: '2026-07-06' }),
      // meets a on its check-out day only: overlaps b alone, and b is flagged
      booking('c', { check_in: '2026-07-04', check_out: '2026-07-08', total_price: 420 }),
      booking('d', { conflict_detected: true, apartment_id: 'apt2' }),
      booking('e', { conflict_detected: true, status: 'cancelled' }),
    ]);
    expect(text()).toContain('Acción requerida: 2 pares de reservas solapadas.');
    const cards = [...host.querySelectorAll('[data-conflict-card]')];
    expect(
      cards.map((c) => [...c.querySelectorAll('[data-keep]')].map((b) => b.getAttribute('data-keep'))),
    ).toEqual([
      ['a', 'b'],
      ['b', 'c'],
    ]);
    const sides = [...cards[1]!.querySelectorAll('[data-keep]')].map((b) => [
      b.querySelector('[data-guest]')!.textContent,
      b.querySelector('[data-dates]')!.textContent,
    ]);
    expect(sides).toEqual([
      ['Guest b', '03/07/2026 → 06/07/2026'],
      ['Guest c', '04/07/2026 → 08/07/2026'],
    ]);
    expect(cards[0]!.textContent).toContain('Prio Alta');
    expect(cards[1]!.textContent).toContain('420€');
    expect(text()).not.toContain('Todo Sincronizado');

    await click(button(/Tap para ver detalles/));
    const dialog = host.querySelector('[aria-label="Resolver Conflicto"]')!;
    expect(dialog.textContent).toContain('Prioridad Alta');
    expect(dialog.textContent).toContain('Ático Sol');
    expect(dialog.textContent).toContain('Élodie');
  });

  it('asks before keeping one of a pair cancels the other, and writes nothing on no', async () => {
    answers = [false, true];
    const a = booking('a', { conflict_detected: true, guest_name: 'Élodie' });
    const b = booking('b', { conflict_detected: true, guest_name: 'Marco', check_in: '2026-07-02' });
    await store.saveBooking(a);
    await store.saveBooking(b);
    await view([a, b]);
    const keepA = () => click(host.querySelector('[data-keep="a"]') as HTMLButtonElement);
    await keepA();
    expect(questions).toEqual(['¿Cancelar la reserva de Marco del 02/07/2026 al 04/07/2026?']);
    expect((await store.getBooking('b'))!.status).toBe('confirmed');
    await keepA();
    expect(questions).toHaveLength(2);
    expect((await store.getBooking('b'))!.status).toBe('cancelled');
    expect((await store.getBooking('a'))!.status).toBe('confirmed');
  });

  it('lists blocks over no real booking of their apartment, and counts', async () => {
    const block = (id: string, extra: Partial<Booking>) =>
      booking(id, { guest_name: null, total_price: 0, status: 'blocked', source: 'CALENDARIO', ...extra });
    await view(
      [
        booking('cancelled', { status: 'cancelled' }),
        block('over-cancelled', {}),
        booking('real', { check_in: '2026-08-01', check_out: '2026-08-05' }),
        block('over-real', { check_in: '2026-08-03', check_out: '2026-08-06' }),
        block('other-apartment', { apartment_id: 'apt2', check_in: '2026-08-02', check_out: '2026-08-04' }),
      ],
      [
        { id: 'c1', apartment_id: 'apt1', channel_name: 'AIRBNB', ical_url: 'mock://1', last_status: 'OK' },
        {
          id: 'c2',
          apartment_id: 'apt1',
          channel_name: 'BOOKING',
          ical_url: 'mock://2',
          last_status: 'ERROR',
        },
      ],
    );
    expect([...host.querySelectorAll('[data-block]')].map((b) => b.getAttribute('data-block'))).toEqual([
      'over-cancelled',
      'other-apartment',
    ]);
    expect(text()).toContain('Todo Sincronizado');
    const counts = [...host.querySelectorAll('[data-count]')].map((c) => c.textContent);
    expect(counts).toEqual([
      '2Conexiones TotalesCanales activos',
      '1Estado SaludFuentes sincronizando OK',
      '2ApartamentosGestionados',
    ]);
    expect(text()).not.toContain('No hay fuentes iCal conectadas');
  });
});

async function propose(p: Partial<ProvisionalBooking> & { id: string }): Promise<void> {
  await store.saveProvisionalBooking({
    provider: 'BOOKING',
    source: 'EMAIL_TRIGGER',
    status: 'PENDING_DETAILS',
    start_date: '2026-09-10',
    end_date: '2026-09-13',
    guest_name: `Guest ${p.id}`,
    pax_adults: 2,
    total_price: 300,
    currency: 'EUR',
    provider_reservation_id: `R-${p.id}`,
    created_at: Date.now(),
    ...p,
  });
}
const row = async (id: string) => (await store.query('SELECT * FROM bookings WHERE id = ?', [id]))[0];
const rowOf = (id: string) => host.querySelector(`[data-proposal="${id}"]`)!;

describe('the provisional review', () => {
  it('draws a long list of loose blocks a step at a time, and then whole and in order', async () => {
    const day = (n: number) => new Date(Date.UTC(2026, 0, 1 + n)).toISOString().slice(0, 10);
    const blocks = Array.from({ length: 450 }, (_, i) =>
      booking(`blk${i}`, {
        status: 'blocked',
        guest_name: null,
        total_price: 0,
        source: 'CALENDARIO',
        check_in: day(2 * i),
        check_out: day(2 * i + 1),
      }),
    );
    const drawn = () => [...host.querySelectorAll('[data-block]')].map((b) => b.getAttribute('data-block'));
    // the first drawing, before any later task has run (a synchronous act runs no timer)
    act(() =>
      root.render(
        <GeneralView
          apartments={[]}
          connections={[]}
          bookings={blocks}
          reload={() => {}}
          openSourceForm={() => {}}
        />,
      ),
    );
    expect(drawn().length).toBeGreaterThan(0);
    expect(drawn().length).toBeLessThan(450);
    expect(drawn()).toEqual(blocks.slice(0, drawn().length).map((b) => b.id));
    for (let i = 0; i < 100 && drawn().length < 450; i++) await settle();
    expect(drawn()).toEqual(blocks.map((b) => b.id));
  });

  it('lists the reviewable statuses, with cancel only for live direct-web ones', async () => {
    await propose({ id: 'pend', status: 'PENDING_DETAILS' });
    await propose({ id: 'inq', status: 'INQUIRY' });
    await propose({ id: 'hold', status: 'HOLD' });
    await propose({ id: 'pc', status: 'PENDING_CONFIRMATION' });
    await propose({ id: 'exp', status: 'EXPIRED', provider: 'DIRECT_WEB' });
    await propose({ id: 'web', status: 'INQUIRY', provider: 'DIRECT_WEB' });
    await propose({ id: 'conf', status: 'CONFIRMED' });
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    const listed = [...host.querySelectorAll('[data-proposal]')].map((r) => r.getAttribute('data-proposal'));
    expect(listed.sort()).toEqual(['conf', 'exp', 'inq', 'pend', 'web']);
    expect(text()).toContain('5 Pending');
    const titles = (id: string) => [...rowOf(id).querySelectorAll('button')].map((b) => b.title);
    expect(titles('web')).toEqual([
      'Confirm & Add to Calendar',
      'Editar / Revisar',
      'Cancelar Reserva',
      'Dismiss',
    ]);
    expect(titles('exp')).toEqual(['Confirm & Add to Calendar', 'Editar / Revisar', 'Dismiss']);
    expect(titles('pend')).toEqual(['Confirm & Add to Calendar', 'Editar / Revisar', 'Dismiss']);
    expect(titles('conf')).toEqual(['Editar / Revisar', 'Dismiss']);
  });

  it('confirms a proposal into its hinted apartment and property, and removes the proposal', async () => {
    await propose({ id: 'p1', apartment_hint: 'Bajo', guest_name: 'Ana Ruiz' });
    const confirmed = vi.fn();
    await render(<ProvisionalReviewPanel onBookingConfirmed={confirmed} />);
    await click(button('Confirm & Add to Calendar', rowOf('p1')));
    expect(questions).toEqual(['Confirm booking for Ana Ruiz ? This will add it to the calendar.']);
    expect(await row('p1')).toBeUndefined();
    const made = (await store.getBookings()).filter((b) => b.provisional_id === 'p1');
    expect(
      made.map((b) => [b.apartment_id, b.property_id, b.status, b.check_in, b.check_out, b.external_ref]),
    ).toEqual([['apt2', 'prop1', 'confirmed', '2026-09-10', '2026-09-13', 'R-p1']]);
    expect(confirmed).toHaveBeenCalledTimes(1);
    // The new booking is listed as confirmed, and offers no second confirmation.
    expect(host.querySelector('[data-proposal="p1"]')).toBeNull();
    const listed = rowOf(made[0]!.id);
    expect([...listed.querySelectorAll('button')].map((b) => b.title)).toEqual([
      'Editar / Revisar',
      'Dismiss',
    ]);
  });

  it('shows 0 % without confidence and no bar in the modal', async () => {
    await propose({ id: 'p1' });
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    expect(rowOf('p1').textContent).toContain('ID: R-p1 | Confidence: 0%');
    await click(rowOf('p1'));
    expect(host.querySelector('[aria-label="Revisión de Reserva"]')).not.toBeNull();
    expect(host.querySelector('[data-confidence-bar]')).toBeNull();
  });

  it('converts with the end before the start, after yes, into one night; the traveller stays in the JSON', async () => {
    await store.saveTraveler({ id: 't1', nombre: 'Ana', apellidos: 'Ruiz' });
    await propose({ id: 'p1', apartment_id: 'apt1' });
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    await click(rowOf('p1'));
    await type(field('Vincular a Huésped Existente'), 't1');
    await type(field('Salida'), '2026-09-08');
    await settle();
    answers = [false];
    await click(button('Convertir a Reserva'));
    expect((await row('p1'))!.status).toBe('pending');
    answers = [true];
    await click(button('Convertir a Reserva'));
    const stored = (await row('p1'))!;
    expect([
      stored.status,
      stored.check_in,
      stored.check_out,
      stored.apartment_id,
      stored.traveler_id,
    ]).toEqual(['confirmed', '2026-09-10', '2026-09-11', 'apt1', 'placeholder']);
    expect(JSON.parse(String(stored.policy_snapshot)).traveler_id).toBe('t1');
    expect(host.querySelector('[aria-label="Revisión de Reserva"]')).toBeNull();
  });

  it('keeps the newest overlap check when an older one answers last', async () => {
    await propose({ id: 'p1', apartment_id: 'apt1' });
    const clash = {
      id: 'uid-x',
      apartment_id: 'apt1',
      check_in: '2026-09-11',
      check_out: '2026-09-12',
      event_state: 'confirmed',
      guest_name: 'Ana',
    };
    const pending: ((v: unknown) => void)[] = [];
    vi.spyOn(store, 'getBookingsFromAccounting').mockImplementation(
      () => new Promise((resolve) => pending.push(resolve)) as never,
    );
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    await click(rowOf('p1'));
    await type(field('Entrada'), '2026-09-20');
    await type(field('Salida'), '2026-09-22');
    await settle();
    expect(pending).toHaveLength(3);
    expect(button('Convertir a Reserva').disabled).toBe(true);
    pending[2]!([]);
    await settle();
    pending[0]!([clash]);
    pending[1]!([clash]);
    await settle();
    expect(text()).not.toContain('¡Conflict Detectado!');
    expect(button('Convertir a Reserva').disabled).toBe(false);
  });

  it('links to the stored booking of a feed stay, never writing the rebuilt record over it', async () => {
    const feed = booking('feed', {
      external_ref: 'uid-x',
      check_in: '2026-09-11',
      check_out: '2026-09-14',
      total_price: 0,
      guest_name: null,
      source: 'BOOKING',
      summary: 'CLOSED',
    });
    await store.saveBooking(feed);
    const before = (await row('feed'))!;
    await propose({ id: 'p1', apartment_id: 'apt1', guest_name: 'Ana Ruiz' });
    const stays = [
      {
        id: 'uid-x',
        apartment_id: 'apt1',
        check_in: '2026-09-11',
        check_out: '2026-09-14',
        event_state: 'confirmed',
        guest_name: 'Reserva iCal',
        total_price: 999,
      },
    ];
    vi.spyOn(store, 'getBookingsFromAccounting').mockResolvedValue(stays as never);
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    await click(rowOf('p1'));
    expect(text()).toContain(
      'Ya existe una reserva confirmada para estas fechas en esta unidad (Reserva iCal).',
    );
    expect(button('Convertir a Reserva').disabled).toBe(true);
    await click(button('Vincular a existente'));
    const linked = (await row('feed'))!;
    expect(linked).toEqual({
      ...before,
      provisional_id: 'p1',
      enrichment_status: 'COMPLETE',
      guest_name: 'Ana Ruiz',
      updated_at: linked.updated_at,
      payments_json: linked.payments_json,
    });
    expect((await row('p1'))!.status).toBe('confirmed');
  });

  it('never offers a feed block as a proposal: blocks stay blocks, beside the real proposals', async () => {
    const feed = [
      'BEGIN:VCALENDAR',
      ...[
        ['b1', '20260601', '20260603', 'Airbnb (Not available)'],
        ['b2', '20260610', '20260612', 'CLOSED - Not available'],
        ['b3', '20260620', '20260621', ''],
        ['s1', '20260701', '20260704', 'María Cerrada'],
        ['s2', '20260710', '20260712', 'Juan Bloqueo'],
      ].flatMap(([uid, start, end, summary]) => [
        'BEGIN:VEVENT',
        `UID:${uid!}`,
        `DTSTART;VALUE=DATE:${start!}`,
        `DTEND;VALUE=DATE:${end!}`,
        ...(summary ? [`SUMMARY:${summary}`] : []),
        'END:VEVENT',
      ]),
      'END:VCALENDAR',
    ].join('\r\n');
    await store.saveChannelConnection({
      id: 'air',
      apartment_id: 'apt1',
      channel_name: 'AIRBNB',
      ical_url: 'mock://air',
      enabled: true,
    });
    const now = Date.now();
    for (const e of parseICal(feed, { logInfo() {}, logWarn() {}, logError() {} }))
      await store.saveCalendarEvent({
        id: `ev-${e.uid}`,
        connection_id: 'air',
        external_uid: e.uid,
        ical_uid: e.uid,
        property_id: 'prop1',
        apartment_id: 'apt1',
        start_date: e.startDate,
        end_date: e.endDate,
        status: 'confirmed',
        summary: e.summary,
        description: e.description,
        raw_data: e.raw,
        event_kind: e.eventKind,
        project_id: 'p1',
        created_at: now,
        updated_at: now,
      });
    await reconcileBookings(store, 'apt1');
    await propose({ id: 'mail', guest_name: 'Ana Ruiz' });
    await render(
      <GeneralView
        apartments={[{ id: 'apt1', property_id: 'prop1', name: 'Ático Sol' }]}
        connections={[]}
        bookings={await store.getBookings()}
        reload={() => {}}
        openSourceForm={() => {}}
      />,
    );
    const listed = [...host.querySelectorAll('[data-proposal]')].map((r) => r.getAttribute('data-proposal'));
    expect(listed).toEqual(['mail']);
    expect(text()).toContain('1 Pending');
    const blocks = [...host.querySelectorAll('[data-block]')]
      .map((b) => b.textContent ?? '')
      .filter((t) => t.startsWith('Ático Sol'));
    expect(blocks).toHaveLength(3);
    const stays = (await store.getBookings())
      .filter((b) => b.apartment_id === 'apt1' && b.status === 'confirmed' && b.external_ref)
      .map((b) => b.guest_name)
      .sort();
    expect(stays).toEqual(['Juan Bloqueo', 'María Cerrada']);
  });

  it('offers no link for a stay that has no booking row', async () => {
    await propose({ id: 'p1', apartment_id: 'apt1' });
    vi.spyOn(store, 'getBookingsFromAccounting').mockResolvedValue([
      {
        id: 'gone',
        apartment_id: 'apt1',
        check_in: '2026-09-09',
        check_out: '2026-09-11',
        event_state: 'confirmed',
      },
    ] as never);
    await render(<ProvisionalReviewPanel onBookingConfirmed={() => {}} />);
    await click(rowOf('p1'));
    expect(text()).toContain('¡Conflict Detectado!');
    expect(() => button('Vincular a existente')).toThrow();
  });
});

describe('the apartment view', () => {
  it('opened offline: the offline line, no global sync, and an apartment sync only alerts', async () => {
    connectChannelOnline({ isOnline: () => false, subscribe: () => () => {} });
    const sync = vi.spyOn(syncEngine, 'syncApartment');
    try {
      await render(<ChannelManager />);
      expect(text()).toContain('Sistema Offline • Cambios en cola local');
      expect(button('Sincronizar Todo').disabled).toBe(true);
      await click(host.querySelector('[data-apartment="apt1"]')!);
      await click(button(/Sincronizar$/));
      expect(alerts).toEqual(['Modo Offline activado.']);
      expect(sync).not.toHaveBeenCalled();
    } finally {
      connectChannelOnline({ isOnline: () => true, subscribe: () => () => {} });
    }
  });

  it('shows feed texts as text only: the card log, the detail view and its figures', async () => {
    const hostile = '<img src=x onerror="window.hacked=1"> Proxy: worker';
    await store.saveChannelConnection({
      id: 'c1',
      apartment_id: 'apt1',
      channel_name: 'AIRBNB',
      alias: '<b>Alias</b>',
      ical_url: 'https://cal.example/a.ics',
      enabled: true,
      last_status: 'ERROR',
      last_sync: Date.now(),
      sync_log: hostile,
    });
    for (let i = 0; i < 10; i++)
      await store.saveCalendarEvent({
        id: `e${String(i)}`,
        connection_id: 'c1',
        external_uid: `u${String(i)}`,
        start_date: i < 8 ? '2026-10-01' : '2026-10-01T15:00:00',
        end_date: '2026-10-03',
        status: i === 9 ? 'cancelled' : 'confirmed',
        summary: i < 3 ? 'Reserva de cliente' : 'Not available',
        raw_data: i === 0 ? 'RRULE:FREQ=DAILY\nDURATION:P1D' : 'UID:x',
      });
    await render(<ChannelManager />);
    await click(host.querySelector('[data-apartment="apt1"]')!);
    await click(button(' Log de Sincronización'));
    expect(host.querySelector('[data-card-log]')!.textContent).toBe(hostile);
    await click(button('Ver detalle de <b>Alias</b>'));
    const dialog = host.querySelector('[aria-label="Detalle de conexión"]')!;
    expect(dialog.querySelector('img, b')).toBeNull();
    expect(dialog.querySelector('[role="alert"]')!.textContent).toContain('Error detectado');
    expect(dialog.querySelector('[data-sync-log]')!.textContent).toBe(hostile);
    expect(dialog.textContent).toContain('Proxy Usado: Sí (Worker/Proxy)');
    // three of ten summaries name a booking: an enriched feed
    expect(dialog.textContent).toContain(' iCal Enriquecido');
    expect(dialog.textContent).not.toContain('Disponibilidad Simple');
    const tiles = [...dialog.querySelectorAll('[data-stats] > div')].map((t) => t.textContent);
    expect(tiles).toEqual([
      'Total Eventos10',
      'Confirmados9',
      'Cancelados1',
      'All Day8',
      'Con Timezone2',
      'Con Duration1',
      'Recurrentes1',
    ]);
  });
});

describe('feed figures and proxy use', () => {
  const event = (extra: Partial<CalendarEvent>): CalendarEvent => ({
    id: 'e',
    connection_id: 'c',
    external_uid: 'u',
    start_date: '2026-10-01',
    end_date: '2026-10-02',
    status: 'confirmed',
    ...extra,
  });
  it.each([
    ['no events', [], false],
    ['plain dates, no description', [event({}), event({ summary: 'Not available' })], false],
    [
      '2 of 10 with a long description',
      [...Array(2).fill(event({ description: 'x'.repeat(21) })), ...Array(8).fill(event({}))],
      false,
    ],
    [
      '3 of 10 with a long description',
      [...Array(3).fill(event({ description: 'x'.repeat(21) })), ...Array(7).fill(event({}))],
      true,
    ],
    ['a guest word in any case', [event({ summary: 'HUESPED confirmado' })], true],
  ])('%s: enriched %s', (_n, events, enriched) => {
    expect(feedStats(events as CalendarEvent[]).enriched).toBe(enriched);
  });
  it.each([
    [{ sync_log: 'Descarga OK - Proxy: worker', force_direct: true }, 'Sí (Worker/Proxy)'],
    [{ sync_log: 'Descarga OK - Directo', force_direct: true }, 'No (Directo)'],
    [{ sync_log: '', force_direct: false }, 'Auto'],
  ])('%o uses %s', (c, label) => expect(proxyUsed(c)).toBe(label));
});

describe('the header and the apartment head', () => {
  it('flips minimal mode, keeps the interval and takes the worker settings without showing the key again', async () => {
    localStorage.clear();
    const publish = vi.spyOn(icalPublisher, 'publishApartment').mockImplementation(async (id) => {
      await store.saveApartment({
        ...(await store.getAllApartments()).find((a) => a.id === id)!,
        ical_out_url: 'https://cm.example/ical/feeds/tok.ics',
      });
      return { success: true, url: 'https://cm.example/ical/feeds/tok.ics' };
    });
    await render(<ChannelManager />);
    await click(button(/MODO MÍNIMO: DESACTIVADO/));
    expect((await store.getSettings()).enable_minimal_bookings_from_ical).toBe(1);
    expect(text()).toContain('MODO MÍNIMO: ACTIVO');

    await type(field('Intervalo'), '15');
    expect(localStorage.getItem('varnelo_sync_interval')).toBe('15');
    await type(field('Intervalo'), 'MANUAL');
    expect(localStorage.getItem('varnelo_sync_interval')).toBe('MANUAL');

    await click(host.querySelector('[data-apartment="apt1"]')!);
    const publishButton = () => button(/Publicar iCal/);
    expect(publishButton().disabled).toBe(true);
    expect(text()).toContain(MISSING_ADMIN_KEY);

    await click(button('Configurar Proxy'));
    await type(field('URL del Worker'), 'https://worker.example/proxy?url=');
    await type(field('Clave de administrador'), 'k'.repeat(20));
    await click(button('Guardar URL'));
    expect(alerts).toEqual(['Configuración de Proxy guardada.']);
    expect(localStorage.getItem('varnelo_proxy_url')).toBe('https://worker.example/proxy?url=');
    expect(localStorage.getItem(CHANNEL_WORKER_ADMIN_KEY_KEY)).toBe('k'.repeat(20));
    await click(button('Configurar Proxy'));
    const key = field('Clave de administrador') as HTMLInputElement;
    expect([key.type, key.value]).toEqual(['password', '']);
    expect(host.innerHTML).not.toContain('k'.repeat(20));
    await click(button('Cancelar'));

    await click(publishButton());
    expect(publish).toHaveBeenCalledWith('apt1');
    expect(host.querySelector('[data-public-url]')?.textContent).toBe(
      'https://cm.example/ical/feeds/tok.ics',
    );
    localStorage.clear();
  });

  it('deletes a source only after yes, and " Conectar primera fuente" opens the first apartment’s form', async () => {
    await render(<ChannelManager />);
    await click(button(' Conectar primera fuente'));
    expect(host.querySelector('[data-view="apartment"] h2')?.textContent).toBe('Ático Sol');
    await type(field('URL del Calendario'), 'mock://first');
    await click(button('Guardar'));
    const [c] = await store.getChannelConnections();
    expect(c).toMatchObject({ apartment_id: 'apt1', ical_url: 'mock://first' });

    const remove = vi.spyOn(syncEngine, 'deleteConnection');
    answers = [false];
    await click(button('Eliminar fuente'));
    expect(questions.at(-1)).toBe(
      '¿Eliminar fuente? Se borrarán la conexión, los eventos cacheados y las reservas asociadas.',
    );
    expect(remove).not.toHaveBeenCalled();
    answers = [true];
    await click(button('Eliminar fuente'));
    expect(remove).toHaveBeenCalledWith(c!.id);
    expect(await store.getChannelConnections()).toEqual([]);
    expect(text()).toContain('No hay fuentes iCal conectadas.');
  });
});

describe('sync from the page', () => {
  it('retries from the detail view and shows the connection as the run left it', async () => {
    const failing: ChannelConnection = {
      id: 'c1',
      apartment_id: 'apt1',
      channel_name: 'BOOKING',
      ical_url: 'https://admin.booking.com/ical/1.ics',
      enabled: true,
      last_status: 'TOKEN_CADUCADO',
      last_sync: Date.now(),
      sync_log: 'ERROR: Token de Booking inválido.',
    };
    await store.saveChannelConnection(failing);
    const sync = vi.spyOn(syncEngine, 'syncApartment').mockImplementation(async (id) => {
      await store.saveChannelConnection({
        ...failing,
        last_status: 'OK',
        sync_log: 'Descarga OK (0 eventos) - Worker',
      });
      return { processed: 1, conflicts: 0, errors: [], id } as never;
    });
    await render(<ChannelManager />);
    await click(host.querySelector('[data-apartment="apt1"]')!);
    await click(button('Ver detalle de BOOKING'));
    const dialog = () => host.querySelector('[aria-label="Detalle de conexión"]')!;
    expect(dialog().querySelector('[role="alert"]')!.textContent).toContain(
      'Token inválido/caducado. Pega un nuevo enlace.',
    );
    await click(button(' Reintentar Ahora', dialog()));
    expect(sync).toHaveBeenCalledWith('apt1');
    expect(dialog().querySelector('[role="alert"]')).toBeNull();
    expect(dialog().querySelector('[data-sync-log]')!.textContent).toBe('Descarga OK (0 eventos) - Worker');
    expect(host.querySelector('[data-connection="c1"] [data-status="ok"]')).not.toBeNull();
  });

  it('a sync that takes longer than a second shows its progress and stops on Detener', async () => {
    let stopped = false;
    let progressed!: () => void;
    const reported = new Promise<void>((r) => (progressed = r));
    vi.spyOn(syncEngine, 'syncApartment').mockImplementation(async (_id, options) => {
      options?.onProgress?.({ read: 45_000, stored: 12_500, phase: 'ingest' });
      progressed();
      await new Promise<void>((resolve) =>
        options?.signal?.addEventListener('abort', () => {
          stopped = true;
          resolve();
        }),
      );
      return { processed: 0, conflicts: 0, errors: ['Sincronización detenida.'] };
    });
    await render(<ChannelManager />);
    await click(host.querySelector('[data-apartment="apt1"]')!);
    await click(button('Sincronizar'));
    await reported;
    expect(host.querySelector('[data-sync-progress]')).toBeNull(); // not within its first second
    // waits on the page, a short act at a time, until the progress shows
    for (let i = 0; i < 600 && !host.querySelector('[data-sync-progress]'); i++) await settle();
    expect(host.querySelector('[data-sync-progress] [role="status"]')!.textContent).toBe(
      'Eventos leídos: 45.000 · guardados: 12.500',
    );
    await click(button('Detener'));
    expect(stopped).toBe(true);
    expect(host.querySelector('[data-sync-progress]')).toBeNull();
    expect(text()).not.toContain('Sincronizando...');
  });

  it('draws an apartment and the side bar marks without the project’s bookings, the general view with them', async () => {
    await store.saveBooking(booking('a', { conflict_detected: true, guest_name: 'Élodie' }));
    await store.saveBooking(booking('b', { conflict_detected: true, check_in: '2026-07-02' }));
    const whole = vi.spyOn(store, 'getBookingsInTurns');
    await render(<ChannelManager />);
    expect(text()).toContain('Acción requerida: 1 par de reservas solapadas.');
    const marks = () =>
      [...host.querySelectorAll('[data-apartment]')]
        .filter((b) => b.querySelector('[aria-label="Conflicto"]'))
        .map((b) => b.getAttribute('data-apartment'));
    expect(marks()).toEqual(['apt1']);
    const reads = whole.mock.calls.length;
    await click(host.querySelector('[data-apartment="apt2"]')!);
    // a signal while an apartment is shown (a sync's writes) reads its lists, not the bookings
    for (const id of ['c', 'd'])
      await store.saveBooking(booking(id, { apartment_id: 'apt2', conflict_detected: true }));
    await act(async () => notifyDataChanged('all'));
    for (let i = 0; i < 100 && marks().length < 2; i++) await settle();
    expect(marks()).toEqual(['apt1', 'apt2']);
    expect(whole.mock.calls.length).toBe(reads);
    await click(button(/Dashboard General/));
    for (let i = 0; i < 100 && !text().includes('2 pares'); i++) await settle();
    expect(whole.mock.calls.length).toBeGreaterThan(reads);
    expect(text()).toContain('Acción requerida: 2 pares de reservas solapadas.');
  });

  it('a failing global sync alerts its message and frees the buttons', async () => {
    vi.spyOn(SyncScheduler.getInstance(), 'triggerNow').mockRejectedValue(new Error('sin red'));
    await render(<ChannelManager />);
    await click(button('Sincronizar Todo'));
    expect(alerts).toEqual(['Error sync global: sin red']);
    expect(button('Sincronizar Todo').disabled).toBe(false);
  });
});
