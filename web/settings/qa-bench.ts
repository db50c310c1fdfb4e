// The test bench's checks of channel synchronisation. They run on a scratch store of their own
// (a fresh database with the full schema), never on the open project.
import { SQLiteStore, formatUserTime } from '../store';
import type { SyncEngineFactory, SyncRunResult } from './ports';

export const QA_PROPERTY_ID = 'test-prop-qa';
export const QA_UNIT_ID = 'test-apt-qa';
export const STRESS_EVENTS = 500;
export const STRESS_THRESHOLD_MS = 2_000;
const CONFLICT = { start: '2025-06-01', end: '2025-06-05' };
const EXTENDED = { start: '2025-06-01', end: '2025-06-10' };

export type Mark = 'ok' | 'fail' | 'warn';
export interface TerminalLine {
  time: string;
  text: string;
  mark?: Mark;
}

export interface QaBooking {
  id: string;
  status: string;
  source: string;
  check_in: string;
  check_out: string;
  external_ref: string;
}

type Arg<K extends keyof SQLiteStore> = SQLiteStore[K] extends (arg: infer A, ...rest: never[]) => unknown
  ? A
  : never;

function connection(id: string, channel: string, url: string, priority: number, alias: string, now: number) {
  return {
    id,
    apartment_id: QA_UNIT_ID,
    channel_name: channel,
    connection_type: 'ICAL',
    ical_url: url,
    priority,
    enabled: true,
    last_sync: 0,
    last_status: 'OK',
    alias,
    sync_log: '',
    force_direct: false,
    created_at: now,
  } as Arg<'saveChannelConnection'>;
}

function event(
  id: string,
  connectionId: string,
  uid: string,
  summary: string,
  stay: { start: string; end: string },
  status = 'confirmed',
) {
  const now = Date.now();
  return {
    id,
    connection_id: connectionId,
    external_uid: uid,
    property_id: QA_PROPERTY_ID,
    apartment_id: QA_UNIT_ID,
    start_date: stay.start,
    end_date: stay.end,
    status,
    summary,
    description: '',
    raw_data: '',
    created_at: now,
    updated_at: now,
  } as Arg<'saveCalendarEvent'>;
}

/** A booking that a feed made: its channel, or the channel and the connection's alias. */
export const isBookingComSource = (source: string) => /^BOOKING( \(.+\))?$/.test(source);

/**
 * The bench: a scratch store, a sync engine bound to it, and the terminal. `write` receives
 * each new terminal line; `alert` shows a message that needs the user.
 */
export class QaBench {
  readonly store = new SQLiteStore();
  private readonly engine: ReturnType<SyncEngineFactory>;
  private ready: Promise<void> | null = null;
  unitId: string | null = null;

  constructor(
    createEngine: SyncEngineFactory,
    private readonly write: (line: TerminalLine) => void,
    private readonly alert: (message: string) => Promise<void> | void = () => {},
  ) {
    this.engine = createEngine(() => this.store);
  }

  /** Opens the scratch database once. */
  open(): Promise<void> {
    this.ready ??= this.store.init({ projectId: 'qa_scratch' });
    return this.ready;
  }

  close(): Promise<void> {
    return this.store.close();
  }

  private log(text: string, mark?: Mark): void {
    this.write({ time: formatUserTime(new Date(), { seconds: true }), text, mark });
  }

  async unitBookings(): Promise<QaBooking[]> {
    await this.open();
    return (await this.store.getBookings())
      .filter((b) => b.apartment_id === QA_UNIT_ID)
      .map((b) => ({
        id: b.id,
        status: String(b.status ?? ''),
        source: String(b.source ?? ''),
        check_in: String(b.check_in ?? ''),
        check_out: String(b.check_out ?? ''),
        external_ref: String(b.external_ref ?? ''),
      }));
  }

  private sync(): Promise<SyncRunResult> {
    return this.engine.syncApartment(QA_UNIT_ID);
  }

  async setup(): Promise<void> {
    await this.open();
    const now = Date.now();
    this.log('Configurando entorno de pruebas...');
    await this.store.saveProperty({
      id: QA_PROPERTY_ID,
      name: 'QA Test Property',
      description: 'Auto-generated',
      created_at: now,
    } as Arg<'saveProperty'>);
    await this.store.saveApartment({
      id: QA_UNIT_ID,
      property_id: QA_PROPERTY_ID,
      name: 'QA Unit 101',
      color: '#000000',
      created_at: now,
    } as Arg<'saveApartment'>);
    this.unitId = QA_UNIT_ID;
    for (const b of await this.unitBookings()) await this.store.deleteBooking(b.id);
    for (const c of await this.store.getChannelConnections(QA_UNIT_ID)) {
      await this.store.deleteCalendarEventsByConnection(c.id);
      await this.store.deleteChannelConnection(c.id);
    }
    this.log("Entorno limpio. Unidad 'QA Unit 101' lista.");
  }

  /** The Booking.com feed's booking must be confirmed, and the overlap reported. */
  async testPriority(): Promise<boolean> {
    if (!this.unitId) {
      await this.alert("Ejecuta 'Setup Environment' primero.");
      return false;
    }
    const now = Date.now();
    this.log('Iniciando Test 1: Resolución de Conflictos (Booking > Airbnb)');
    await this.store.saveChannelConnection(
      connection('conn-booking', 'BOOKING', 'mock://booking', 90, 'Booking Mock', now),
    );
    await this.store.saveChannelConnection(
      connection('conn-airbnb', 'AIRBNB', 'mock://airbnb', 50, 'Airbnb Mock', now),
    );
    await this.store.saveCalendarEvent(
      event('evt-airbnb-1', 'conn-airbnb', 'uid-airbnb-1', 'Airbnb Guest', CONFLICT),
    );
    this.log(`Inyectado Evento Airbnb (Prio 50): ${CONFLICT.start}`);
    await this.store.saveCalendarEvent(
      event('evt-booking-1', 'conn-booking', 'uid-booking-1', 'Booking Guest', CONFLICT),
    );
    this.log(`Inyectado Evento Booking (Prio 90): ${CONFLICT.start} (CONFLICTO)`);
    this.log('Ejecutando Motor de Sincronización...');
    const result = await this.sync();
    this.log(`Resultado Sync: ${result.conflicts} conflictos reportados.`);
    const booking = (await this.unitBookings()).find((b) => b.external_ref === 'uid-booking-1');
    const won =
      !!booking &&
      booking.status === 'confirmed' &&
      isBookingComSource(booking.source) &&
      result.conflicts === 1;
    if (won) this.log('ÉXITO: Prevaleció Booking sobre Airbnb.', 'ok');
    else this.log('FALLO: La prioridad no se respetó correctamente.', 'fail');
    return won;
  }

  async testUpdate(): Promise<boolean | null> {
    if (!this.unitId) return null;
    this.log('Iniciando Test 2: Actualización de Evento');
    await this.store.saveCalendarEvent(
      event('evt-booking-1', 'conn-booking', 'uid-booking-1', 'Booking Guest (Extended)', EXTENDED),
    );
    await this.sync();
    const booking = (await this.unitBookings()).find((b) => b.external_ref === 'uid-booking-1');
    const ok = booking?.check_out === EXTENDED.end;
    if (ok) this.log('ÉXITO: Fecha actualizada correctamente.', 'ok');
    else this.log(`FALLO: Fecha no cambió (${booking?.check_out ?? 'sin reserva'}).`, 'fail');
    return ok;
  }

  async testCancellation(): Promise<boolean | null> {
    if (!this.unitId) return null;
    this.log('Iniciando Test 3: Cancelación de Evento');
    await this.store.saveCalendarEvent(
      event('evt-booking-1', 'conn-booking', 'uid-booking-1', 'Booking Guest', EXTENDED, 'cancelled'),
    );
    await this.sync();
    const booking = (await this.unitBookings()).find((b) => b.external_ref === 'uid-booking-1');
    const ok = booking?.status === 'cancelled';
    if (ok) this.log('ÉXITO: Reserva marcada como cancelada.', 'ok');
    else this.log(`FALLO: Estado es ${booking?.status ?? 'sin reserva'}.`, 'fail');
    return ok;
  }

  /** Stores 500 events and times the unit's sync; gives the sync time in ms. */
  async testStress(): Promise<number | null> {
    if (!this.unitId) return null;
    this.log('Iniciando Test 6: Stress Test iOS (500 Eventos)');
    const start = performance.now();
    for (let i = 0; i < STRESS_EVENTS; i++) {
      await this.store.saveCalendarEvent(
        event(`perf-evt-${i}`, 'conn-booking', `uid-perf-${i}`, `Stress Test ${i}`, {
          start: '2026-01-01',
          end: '2026-01-02',
        }),
      );
    }
    this.log(`Inserción DB: ${(performance.now() - start).toFixed(2)}ms`);
    const syncStart = performance.now();
    await this.sync();
    const elapsed = performance.now() - syncStart;
    this.log(`Sincronización Total: ${elapsed.toFixed(2)}ms`);
    if (elapsed < STRESS_THRESHOLD_MS) this.log('ÉXITO: Rendimiento aceptable (<2s).', 'ok');
    else this.log('AVISO: Rendimiento lento.', 'warn');
    return elapsed;
  }
}
