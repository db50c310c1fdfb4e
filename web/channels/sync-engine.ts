import type { AccountingMovement } from '../accounting';
import { applyDateGuard, notifyDataChanged, withSignalsHeld, type SQLiteStore } from '../store';
import { isOnline } from './config';
import { icalDebugLog, type ICalLogSink } from './debug-log';
import { ChannelPullError, getChannelAdapter, type ChannelAdapter, type ICalEvent } from './ical-fetch';
import { channelProject, type ChannelProjectPort } from './ports';
import { matchEventToProvisional } from './provisional-match';
import { reconcileBookings } from './reconcile';
import { rawDescription } from './raw-text';
import { ReconcileMemo } from './reconcile-memo';
import { SliceClock, nextTask } from './slices';
import { SYNC_INCOMPLETE, SYNC_STOPPED, SyncStopped, stopIfAsked, unlessStopped } from './sync-stop';
import type { CalendarEvent, ChannelConnection } from './store';

export interface ApartmentSyncResult {
  processed: number;
  conflicts: number;
  errors: string[];
}

/** How far a running sync is: events read from the feeds, and of them stored so far. */
export interface SyncProgress {
  read: number;
  stored: number;
  /** "reconcile" once the events are stored and the bookings are being brought in step. */
  phase: 'ingest' | 'reconcile';
}

export interface SyncOptions {
  isAutomated?: boolean;
  onProgress?: (progress: SyncProgress) => void;
  /** Stops the sync at its next step; what it stored until then stays. */
  signal?: AbortSignal;
}

// Events stored per transaction: large enough that a big feed's writes cost little apiece,
// small enough that one slice of them keeps the page answering.
const INGEST_CHUNK = 250;

export interface SyncEngineDeps {
  project?: () => ChannelProjectPort;
  online?: () => boolean;
  adapterFor?: (connection: ChannelConnection) => ChannelAdapter;
  log?: ICalLogSink;
}

// The table each pull stamps, whether or not anything came of it.
const STAMPED = ['channel_connections'];

const BLOCKED_PAUSE_MS = 3_600_000;
const OFFLINE_ERROR = 'Modo Offline: No se puede sincronizar.';
const UNCHANGED_LOGS = ['Simulación completada (Mock)', 'Sincronización omitida (Modo DEMO)'];

export { SYNC_STOPPED, SyncStopped };

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function statusForError(err: unknown): string {
  const message = messageOf(err);
  if ((err instanceof ChannelPullError && err.fatal) || message.includes('Token de Booking inválido'))
    return 'TOKEN_CADUCADO';
  if (message.includes('caducado')) return 'TOKEN_CADUCADO';
  if (message.includes('Offline')) return 'OFFLINE';
  return 'ERROR';
}

function skipped(c: ChannelConnection, automated: boolean, now: number): boolean {
  if (!c.enabled) return true;
  if (!automated) return false;
  if (c.last_status === 'TOKEN_CADUCADO' || c.last_status === 'INVALID_TOKEN') return true;
  return c.last_status === 'BLOCKED' && !!c.last_sync && now - c.last_sync < BLOCKED_PAUSE_MS;
}

/** Whether a connection of the apartment now says otherwise than `was` about its pulls. */
async function statusMoved(
  store: SQLiteStore,
  apartmentId: string,
  was: ChannelConnection[],
): Promise<boolean> {
  const status = new Map(was.map((c) => [c.id, c.last_status]));
  const now = await store.getChannelConnections(apartmentId);
  return now.length !== was.length || now.some((c) => status.get(c.id) !== c.last_status);
}

/** Keeps each apartment's bookings in step with its channels' iCal feeds. */
type StoredStay = Pick<AccountingMovement, 'id' | 'created_at'>;

/**
 * The stay movements of this project (else of no project) by key, as `getMovementByKey`
 * answers them, in one read: a feed's events are many, and a key's look-up reads them all.
 */
async function storedStays(store: SQLiteStore): Promise<Map<string, StoredStay>> {
  const rows = await store.query(
    `SELECT id, created_at, movement_key FROM accounting_movements
      WHERE substr(movement_key, 1, 5) = 'ical-' AND (project_id = ? OR project_id IS NULL)
      ORDER BY project_id IS NULL, rowid`,
    [store.getProjectScopeId()],
  );
  const stays = new Map<string, StoredStay>();
  for (const r of rows) {
    const key = String(r.movement_key);
    if (!stays.has(key)) stays.set(key, { id: String(r.id), created_at: Number(r.created_at) });
  }
  return stays;
}

/** A pulled feed: its row once the apartment is in step, and whether that row is stored. */
interface Ingested {
  row: ChannelConnection;
  stored: boolean;
}

/** What the caller of an ingest hears and how it stops one. */
export interface IngestControl {
  signal?: AbortSignal;
  onProgress?: (read: number, stored: number) => void;
  onDone?: (read: number) => void;
}

/** The log of a sync that passed over events it could not bring into the bookings. */
function unreconciledLog(count: number): string {
  return count === 1
    ? '1 evento no se pudo conciliar; se reintentará en la próxima sincronización.'
    : `${String(count)} eventos no se pudieron conciliar; se reintentarán en la próxima sincronización.`;
}

export class SyncEngine {
  private readonly project: () => ChannelProjectPort;
  private readonly online: () => boolean;
  private readonly adapterFor: (connection: ChannelConnection) => ChannelAdapter;
  private readonly log: ICalLogSink;
  // One run per apartment at a time: a later run waits for the one going.
  private readonly runs = new Map<string, Promise<unknown>>();
  // What each apartment's last reconciliation left: an apartment as an idle run left it is not
  // reconciled again (a feed that did not change, an apartment without feeds).
  private readonly settled = new ReconcileMemo();

  readonly matchEventToProvisional = matchEventToProvisional;

  constructor(deps: SyncEngineDeps = {}) {
    this.project = deps.project ?? channelProject;
    this.online = deps.online ?? isOnline;
    this.adapterFor = deps.adapterFor ?? getChannelAdapter;
    this.log = deps.log ?? icalDebugLog;
  }

  private store(): SQLiteStore {
    return this.project().store();
  }

  private exclusive<T>(apartmentId: string, work: () => Promise<T>): Promise<T> {
    const before = this.runs.get(apartmentId) ?? Promise.resolve();
    const run = before.then(work, work);
    const tail = run.catch(() => undefined);
    this.runs.set(apartmentId, tail);
    void tail.then(() => {
      if (this.runs.get(apartmentId) === tail) this.runs.delete(apartmentId);
    });
    return run;
  }

  syncApartment(apartmentId: string, options: SyncOptions = {}): Promise<ApartmentSyncResult> {
    return this.exclusive(apartmentId, () => withSignalsHeld(() => this.runApartment(apartmentId, options)));
  }

  private async runApartment(apartmentId: string, options: SyncOptions): Promise<ApartmentSyncResult> {
    const store = this.store();
    const connections = await store.getChannelConnections(apartmentId);
    if (this.project().currentMode() === 'demo') return { processed: 0, conflicts: 0, errors: [] };
    if (!this.online()) return { processed: 0, conflicts: 0, errors: [OFFLINE_ERROR] };

    // A run that wrote nothing but its connections' sync stamps changed no page's data: it
    // raises no signal, so the pages keep what they read (the channels page hears the pass end).
    const before = store.writesBesides(STAMPED);
    const automated = options.isAutomated === true;
    const errors: string[] = [];
    let processed = 0;
    const done = { read: 0, stored: 0 };
    // The connections pulled in this run, each with the row that says it is in step, stored
    // once the apartment's bookings are: until then a cut or a stop leaves them incomplete.
    const pulled: { connection: ChannelConnection; ingest: Ingested }[] = [];
    const stop = async (current: ChannelConnection | null): Promise<ApartmentSyncResult> => {
      const left = pulled.map((p) => p.connection);
      if (current) left.push(current);
      for (const c of left)
        await store.saveChannelConnection({
          ...c,
          last_sync: Date.now(),
          last_status: SYNC_INCOMPLETE,
          sync_log: SYNC_STOPPED,
        });
      notifyDataChanged('all');
      return { processed, conflicts: 0, errors: [SYNC_STOPPED] };
    };
    for (const connection of connections) {
      if (skipped(connection, automated, Date.now())) continue;
      try {
        const ingest = await this.ingest(connection, {
          signal: options.signal,
          onProgress: options.onProgress
            ? (read, stored) =>
                options.onProgress?.({
                  read: done.read + read,
                  stored: done.stored + stored,
                  phase: 'ingest',
                })
            : undefined,
          onDone: (read) => {
            done.read += read;
            done.stored += read;
          },
        });
        if (ingest) pulled.push({ connection, ingest });
        processed++;
      } catch (err) {
        if (err instanceof SyncStopped) return stop(connection);
        const message = messageOf(err);
        const alias = connection.alias ?? '';
        console.error(`Error syncing connection ${alias}:`, err);
        errors.push(`${alias}: ${message}`);
        await store.saveChannelConnection({
          ...connection,
          last_sync: Date.now(),
          sync_log: `ERROR: ${message.slice(0, 50)}.`,
          last_status: statusForError(err),
        });
      }
    }
    options.onProgress?.({ ...done, phase: 'reconcile' });
    let conflicts: number;
    let failures = 0;
    try {
      conflicts = await reconcileBookings(store, apartmentId, this.log, {
        memo: this.settled,
        signal: options.signal,
        onFailures: (count) => (failures = count),
      });
    } catch (err) {
      if (err instanceof SyncStopped) return stop(null);
      throw err;
    }
    if (failures > 0) {
      // Passed-over events leave the feeds incomplete, with the validators of their last whole
      // sync, so the next sync reads them again and retries what failed.
      const log = unreconciledLog(failures);
      for (const { connection, ingest } of pulled)
        await store.saveChannelConnection({
          ...connection,
          last_sync: ingest.row.last_sync,
          last_status: SYNC_INCOMPLETE,
          sync_log: log,
        });
      errors.push(log);
    } else for (const { ingest } of pulled) if (!ingest.stored) await store.saveChannelConnection(ingest.row);
    if (store.writesBesides(STAMPED) !== before) {
      notifyDataChanged('bookings');
      notifyDataChanged('all');
    } else if (await statusMoved(store, apartmentId, connections)) {
      notifyDataChanged('all'); // the dashboard counts the feeds in error
    }
    return { processed, conflicts, errors };
  }

  /**
   * Pulls one feed and caches its events and stay movements. The feed's new hash and HTTP
   * validators are stored only once everything is written, so a failed ingest reads it again.
   */
  async ingestConnection(connection: ChannelConnection, control: IngestControl = {}): Promise<void> {
    const ingest = await this.ingest(connection, control);
    if (ingest && !ingest.stored) await this.store().saveChannelConnection(ingest.row);
  }

  /**
   * The ingest of one feed; answers the connection's row as it stands once the apartment is in
   * step (none for a blocked pull), and whether that row is stored already (a feed that did
   * not change). A feed whose events are written is stored as incomplete until then.
   */
  private async ingest(connection: ChannelConnection, control: IngestControl): Promise<Ingested | null> {
    const store = this.store();
    const apartment = await store.getApartment(connection.apartment_id);
    const propertyId = apartment?.property_id || 'prop_default';
    const result = await unlessStopped(
      this.adapterFor(connection).pullReservations(connection),
      control.signal,
    );
    const now = Date.now();
    const row: ChannelConnection = { ...connection, last_sync: now };

    if (result.status === 'blocked') {
      await store.saveChannelConnection({
        ...row,
        last_status: 'BLOCKED',
        sync_log: result.log || 'Bloqueado por proveedor (Anti-bot).',
      });
      return null;
    }
    row.last_status = 'OK';
    row.sync_log = result.log;
    const inStep: ChannelConnection = { ...row, ...result.metadataUpdates };
    const unchanged =
      result.events.length === 0 &&
      (result.log.includes('Sin cambios') || UNCHANGED_LOGS.includes(result.log));
    if (unchanged) {
      await store.saveChannelConnection(inStep);
      return { row: inStep, stored: true };
    }
    const stopAsked = () => stopIfAsked(control.signal);
    stopAsked();
    await store.saveChannelConnection({ ...row, last_status: SYNC_INCOMPLETE });

    const projectId = store.getProjectScopeId();
    const cached = await store.getSyncedEvents(connection.id);
    const byIcalUid = new Map<string, CalendarEvent>();
    const byExternalUid = new Map<string, CalendarEvent>();
    for (const c of cached) {
      if (c.ical_uid && !byIcalUid.has(c.ical_uid)) byIcalUid.set(c.ical_uid, c);
      if (c.external_uid && !byExternalUid.has(c.external_uid)) byExternalUid.set(c.external_uid, c);
    }
    const seen = new Set<string>();
    const total = result.events.length;
    control.onProgress?.(total, 0);
    // A large feed is written in chunks of one transaction each, in slices, so the page keeps
    // answering meanwhile; a stop between two chunks keeps the chunks written.
    const clock = new SliceClock();
    let stored = 0;
    const stays = await storedStays(store);
    // The chunk being gathered, by movement key and by event id: a UID listed twice in a
    // chunk is written once, as it stands last.
    const movements = new Map<string, AccountingMovement>();
    const rows = new Map<string, CalendarEvent>();
    // Of those, the ids made here: no row holds them yet.
    const fresh = new Set<string>();
    const writeChunk = async (events: number) => {
      // Each write starts a task of its own: its commit may have to grow the database file,
      // a copy of the whole file, which leaves no room for other work in the same task.
      await nextTask();
      await store.saveMovements([...movements.values()]);
      await nextTask();
      await store.saveCalendarEvents([...rows.values()], fresh);
      movements.clear();
      rows.clear();
      fresh.clear();
      stored += events;
      control.onProgress?.(total, stored);
      await clock.tick();
      stopAsked();
    };
    let gathered = 0;
    for (const event of result.events) {
      gathered++;
      if (event.external_uid) {
        seen.add(event.external_uid);
        const movement = this.stayMovement(event, connection, propertyId, projectId, stays);
        movements.set(movement.movement_key ?? '', movement);
        stays.set(movement.movement_key ?? '', movement);
        const match =
          (event.ical_uid ? byIcalUid.get(event.ical_uid) : undefined) ??
          byExternalUid.get(event.external_uid);
        const id = match?.id ?? crypto.randomUUID();
        if (!match) fresh.add(id);
        const saved: CalendarEvent = {
          id,
          connection_id: connection.id,
          apartment_id: connection.apartment_id,
          external_uid: event.external_uid,
          ical_uid: event.ical_uid,
          event_kind: event.event_kind,
          summary: event.summary,
          description: event.description,
          raw_data: event.raw_data,
          project_id: projectId,
          property_id: propertyId,
          start_date: event.start_date || '',
          end_date: event.end_date || '',
          status: event.status || 'confirmed',
          created_at: match?.created_at ?? now,
          updated_at: now,
        };
        rows.set(saved.id, saved);
        // A UID listed twice updates the row just written, never a second one.
        byExternalUid.set(saved.external_uid, saved);
        if (saved.ical_uid) byIcalUid.set(saved.ical_uid, saved);
      }
      if (gathered >= INGEST_CHUNK) {
        await writeChunk(gathered);
        gathered = 0;
      }
    }
    await writeChunk(gathered);
    // Events that left the feed are cancelled, with their stay movements kept as confirmed;
    // their rows are read whole to be written back.
    const vanished = cached.filter((c) => !seen.has(c.external_uid) && c.status !== 'cancelled');
    for (let i = 0; i < vanished.length; i += INGEST_CHUNK) {
      const slice = vanished.slice(i, i + INGEST_CHUNK).map((c) => c.id);
      for (const whole of await store.getCalendarEventsById(slice)) {
        rows.set(whole.id, { ...whole, status: 'cancelled', updated_at: Date.now() });
        const key = `ical-${whole.external_uid}`;
        const movement = await store.getMovementByKey(key);
        if (movement)
          movements.set(key, {
            ...movement,
            event_state: 'confirmed',
            accounting_bucket: 'A',
            updated_at: Date.now(),
          });
      }
      await writeChunk(0);
    }
    control.onDone?.(total);
    return { row: inStep, stored: false };
  }

  private stayMovement(
    event: ICalEvent,
    connection: ChannelConnection,
    propertyId: string,
    projectId: string | null,
    stays: ReadonlyMap<string, StoredStay>,
  ): AccountingMovement {
    const key = `ical-${event.external_uid}`;
    const stored = stays.get(key);
    const guard = applyDateGuard(event.start_date, event.end_date);
    const now = Date.now();
    const movement: AccountingMovement = {
      id: stored?.id ?? crypto.randomUUID(),
      movement_key: key,
      date: guard.checkIn,
      type: 'income',
      category: 'Alojamiento',
      concept: event.summary || 'Reserva iCal',
      apartment_id: connection.apartment_id,
      reservation_id: event.external_uid,
      platform: connection.channel_name,
      amount_gross: 0,
      amount_net: 0,
      commission: 0,
      vat: 0,
      payment_method: 'iCal',
      accounting_bucket: 'A',
      project_id: projectId,
      property_id: propertyId,
      check_in: guard.checkIn,
      check_out: guard.checkOut,
      guests: 1,
      source_event_type: 'STAY_RESERVATION',
      event_state: event.status === 'confirmed' ? 'confirmed' : 'provisional',
      ical_uid: event.ical_uid,
      connection_id: connection.id,
      raw_summary: event.summary,
      raw_description: rawDescription(event.description),
      created_at: stored?.created_at ?? now,
      updated_at: now,
    };
    return movement;
  }

  reconcileBookings(apartmentId: string): Promise<number> {
    return reconcileBookings(this.store(), apartmentId, this.log, { memo: this.settled });
  }

  /** Removes a connection with its cached events and the bookings made from them. */
  async deleteConnection(connectionId: string): Promise<void> {
    const store = this.store();
    const connection = (await store.getChannelConnections()).find((c) => c.id === connectionId);
    if (!connection) {
      await store.deleteChannelConnection(connectionId);
      await store.deleteCalendarEventsByConnection(connectionId);
      return;
    }
    await this.exclusive(connection.apartment_id, async () => {
      await store.deleteChannelConnection(connectionId);
      await store.deleteCalendarEventsByConnection(connectionId);
      for (const b of await store.getBookings()) {
        if (b.connection_id === connectionId) await store.deleteBooking(b.id);
      }
      await this.reconcileBookings(connection.apartment_id);
    });
    await this.project().saveProject();
    notifyDataChanged('all');
  }
}

export const syncEngine = new SyncEngine();
