import {
  SQLiteStore,
  isBlockOrProvisional,
  nextTask,
  registerStoreMethods,
  type BookingLike,
  type Transaction,
} from '../store';
import { registerProposalStore } from './proposals';
import { registerReconcileMarks } from './reconcile-marks';

/** One apartment's link to one feed (a row of `channel_connections`). */
export interface ChannelConnection {
  id: string;
  apartment_id: string;
  channel_name: string;
  alias?: string | null;
  ical_url: string;
  last_sync?: number;
  last_status?: string;
  sync_log?: string;
  created_at?: number;
  connection_type?: string;
  priority?: number;
  content_hash?: string | null;
  enabled?: boolean;
  http_etag?: string | null;
  http_last_modified?: string | null;
  force_direct?: boolean;
}

/** One event of a feed as last read, or the mirror of a booking (a row of `calendar_events`). */
export interface CalendarEvent {
  id: string;
  connection_id: string;
  external_uid: string;
  property_id?: string | null;
  apartment_id?: string | null;
  start_date: string;
  end_date: string;
  status: string;
  summary?: string | null;
  description?: string | null;
  raw_data?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  booking_id?: string | null;
  project_id?: string | null;
  ical_uid?: string | null;
  event_kind?: string | null;
  event_state?: string | null;
  source_type?: string | null;
  confidence?: number | null;
}

/** The booking fields the mirror event is built from. */
export interface MirroredBooking extends BookingLike {
  id: string;
  linked_event_id?: string | null;
  connection_id?: string | null;
  ical_uid?: string | null;
  external_ref?: string | null;
  property_id?: string | null;
  apartment_id?: string | null;
  status?: string | null;
  summary?: string | null;
  payment_notes?: string | null;
  created_at?: number | null;
  project_id?: string | null;
}

/** The id of the calendar event that mirrors a booking. */
export function mirrorEventId(booking: Pick<MirroredBooking, 'id' | 'linked_event_id'>): string {
  return booking.linked_event_id || `evt_${booking.id}`;
}

function readConnection(row: Record<string, unknown>): ChannelConnection {
  return {
    ...(row as unknown as ChannelConnection),
    enabled: row.enabled !== 0,
    force_direct: row.force_direct === 1,
  };
}

const EVENT_PAGE = 2000;

const SYNCED_EVENT_COLUMNS = [
  'id',
  'connection_id',
  'external_uid',
  'property_id',
  'apartment_id',
  'start_date',
  'end_date',
  'status',
  'summary',
  'description',
  'created_at',
  'updated_at',
  'booking_id',
  'project_id',
  'ical_uid',
  'event_kind',
  'event_state',
  'source_type',
  'confidence',
];

const emptyAsNull = (v: unknown) => (v === undefined || v === null || v === '' ? null : v);

const channelMethods = {
  async getChannelConnections(this: SQLiteStore, apartmentId?: string): Promise<ChannelConnection[]> {
    const rows = apartmentId
      ? await this.query('SELECT * FROM channel_connections WHERE apartment_id = ?', [apartmentId])
      : await this.query('SELECT * FROM channel_connections');
    return rows.map(readConnection);
  },

  /** Inserts the connection or updates its row in place: its events and the cascade stay untouched. */
  async saveChannelConnection(this: SQLiteStore, c: ChannelConnection): Promise<void> {
    await this.upsertRow('channel_connections', {
      id: c.id,
      apartment_id: c.apartment_id,
      channel_name: c.channel_name,
      alias: c.alias ?? null,
      ical_url: c.ical_url,
      last_sync: c.last_sync ?? 0,
      last_status: c.last_status ?? 'PENDING',
      sync_log: c.sync_log ?? '',
      created_at: c.created_at ?? Date.now(),
      connection_type: c.connection_type ?? 'ICAL',
      priority: c.priority ?? 0,
      content_hash: c.content_hash ?? null,
      enabled: c.enabled ? 1 : 0,
      http_etag: c.http_etag ?? null,
      http_last_modified: c.http_last_modified ?? null,
      force_direct: c.force_direct ? 1 : 0,
    });
  },

  /** Removes the connection's row; its events stay (see `deleteCalendarEventsByConnection`). */
  async deleteChannelConnection(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM channel_connections WHERE id = ?', [id]);
  },

  /**
   * The connection's events (or all events), in pages with the page's turn between them: a
   * large feed's rows, raw lines included, are too many for one task.
   */
  async getCalendarEvents(this: SQLiteStore, connectionId?: string): Promise<CalendarEvent[]> {
    const rows: Record<string, unknown>[] = [];
    let after = Number.MIN_SAFE_INTEGER;
    for (;;) {
      const page = connectionId
        ? await this.query(
            'SELECT rowid AS "__row", * FROM calendar_events WHERE connection_id = ? AND rowid > ? ORDER BY rowid LIMIT ?',
            [connectionId, after, EVENT_PAGE],
          )
        : await this.query(
            'SELECT rowid AS "__row", * FROM calendar_events WHERE rowid > ? ORDER BY rowid LIMIT ?',
            [after, EVENT_PAGE],
          );
      for (const r of page) {
        after = Number(r.__row);
        delete r.__row;
        rows.push(r);
      }
      if (page.length < EVENT_PAGE) break;
      await nextTask();
    }
    return rows as unknown as CalendarEvent[];
  },

  /**
   * The connection's events as a sync reads them, in the order they were written: every
   * column but the raw lines, of which only whether they are there is kept ('' or none). A
   * large feed's raw lines are most of its rows' text, and no sync step reads them.
   */
  async getSyncedEvents(this: SQLiteStore, connectionId: string): Promise<CalendarEvent[]> {
    const columns: string[] = [];
    for (const c of SYNCED_EVENT_COLUMNS) if (await this.hasColumn('calendar_events', c)) columns.push(c);
    const raw = (await this.hasColumn('calendar_events', 'raw_data'))
      ? "CASE WHEN raw_data IS NULL THEN NULL ELSE '' END"
      : 'NULL';
    const events: CalendarEvent[] = [];
    await this.readRows(
      `SELECT ${columns.join(', ')}, ${raw} AS raw_data FROM calendar_events WHERE connection_id = ? ORDER BY rowid`,
      [connectionId],
      (values) => {
        const e: Record<string, unknown> = {};
        for (let i = 0; i < columns.length; i++) e[columns[i]!] = values[i];
        e.raw_data = values[columns.length];
        events.push(e as unknown as CalendarEvent);
      },
    );
    return events;
  },

  /** The events of those ids, whole (raw lines included). */
  async getCalendarEventsById(this: SQLiteStore, ids: readonly string[]): Promise<CalendarEvent[]> {
    if (ids.length === 0) return [];
    return (await this.query('SELECT * FROM calendar_events WHERE id IN (SELECT value FROM json_each(?))', [
      JSON.stringify(ids),
    ])) as unknown as CalendarEvent[];
  },

  /**
   * Replaces the event's row whole (nothing points at calendar events), so the row of another
   * id with the same project, connection and feed UID gives way to this one.
   */
  async saveCalendarEvent(this: SQLiteStore, e: CalendarEvent): Promise<void> {
    await writeEvent(this, e, false);
  },

  /** Writes the events in one transaction: all of them or none. `fresh`: ids no row holds yet. */
  async saveCalendarEvents(
    this: SQLiteStore,
    events: readonly CalendarEvent[],
    fresh: ReadonlySet<string> = new Set(),
  ): Promise<void> {
    if (events.length === 0) return;
    const rows = events.map((e) => eventRow(this, e, false));
    await this.transaction((tx) => {
      for (const row of rows)
        tx.replaceRow('calendar_events', row, fresh.has(String(row.id)) ? null : EVENT_PLACE);
    });
  },

  /** Writes the calendar event that mirrors a booking (a feed-linked booking rewrites the feed's row). */
  async upsertCalendarEventFromBooking(this: SQLiteStore, b: MirroredBooking): Promise<void> {
    await writeEvent(this, mirrorOf(this, b, Date.now()), true);
  },

  /** Writes what `upsertCalendarEventFromBooking` writes, in the caller's transaction. */
  writeMirrorEvent(this: SQLiteStore, tx: Transaction, b: MirroredBooking, now: number): void {
    tx.replaceRow('calendar_events', eventRow(this, mirrorOf(this, b, now), true), EVENT_PLACE);
  },

  async deleteCalendarEventsByConnection(this: SQLiteStore, connectionId: string): Promise<void> {
    await this.executeWithParams('DELETE FROM calendar_events WHERE connection_id = ?', [connectionId]);
  },
};

function mirrorOf(store: SQLiteStore, b: MirroredBooking, now: number): CalendarEvent {
  return {
    id: mirrorEventId(b),
    connection_id: b.connection_id || 'manual',
    external_uid: b.ical_uid || b.external_ref || b.id,
    property_id: b.property_id ?? null,
    apartment_id: b.apartment_id ?? null,
    start_date: b.check_in ?? '',
    end_date: b.check_out ?? '',
    status: b.status || 'confirmed',
    summary: b.guest_name || b.summary || 'Reserva Manual',
    description: b.payment_notes || '',
    created_at: b.created_at || now,
    updated_at: now,
    booking_id: b.id,
    event_kind: b.event_kind || (isBlockOrProvisional(b) ? 'BLOCK' : 'BOOKING'),
    // A mirror keeps whether its booking is settled: a pending booking is not a confirmed stay.
    event_state: b.status === 'confirmed' ? 'confirmed' : 'provisional',
    project_id: b.project_id || store.getProjectScopeId(),
  };
}

/**
 * The indexed columns of an event that a rewrite of its row seldom changes: a rewrite that
 * keeps them updates the row in place and leaves those indexes alone.
 */
const EVENT_PLACE = ['connection_id', 'apartment_id', 'start_date', 'end_date', 'project_id'] as const;

/** The row an event is written as: the columns this database has. */
function eventRow(store: SQLiteStore, e: CalendarEvent, withState: boolean): Record<string, unknown> {
  const row: Record<string, unknown> = {
    id: e.id,
    connection_id: e.connection_id,
    external_uid: e.external_uid,
    property_id: e.property_id ?? null,
    apartment_id: e.apartment_id ?? null,
    start_date: e.start_date,
    end_date: e.end_date,
    status: e.status,
    summary: emptyAsNull(e.summary),
    description: emptyAsNull(e.description),
    raw_data: emptyAsNull(e.raw_data),
    created_at: e.created_at ?? null,
    updated_at: e.updated_at ?? null,
    booking_id: emptyAsNull(e.booking_id),
  };
  const flags = store.schemaFlags;
  if (flags.calendar_event_kind) row.event_kind = emptyAsNull(e.event_kind);
  if (flags.calendar_event_kind && withState) row.event_state = e.event_state;
  if (flags.calendar_project_id) row.project_id = emptyAsNull(e.project_id);
  if (flags.calendar_ical_uid) row.ical_uid = emptyAsNull(e.ical_uid);
  return row;
}

/**
 * Whether the stored event is already the mirror that saving this booking would write, stamps
 * aside: a save of the booking as it is would then write nothing new.
 */
export function isMirrorOf(store: SQLiteStore, stored: CalendarEvent, b: MirroredBooking): boolean {
  const mirror = eventRow(store, mirrorOf(store, b, Date.now()), true);
  const row = stored as unknown as Record<string, unknown>;
  return Object.entries(mirror).every(
    ([column, value]) =>
      column === 'updated_at' ||
      (column === 'created_at' && !b.created_at) ||
      (row[column] ?? null) === value,
  );
}

async function writeEvent(store: SQLiteStore, e: CalendarEvent, withState: boolean): Promise<void> {
  const row = eventRow(store, e, withState);
  await store.transaction((tx) => tx.replaceRow('calendar_events', row, EVENT_PLACE));
}

type ChannelMethods = typeof channelMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends ChannelMethods {}
}

/** Adds the channel connections and calendar events to every store; the app entry calls it once. */
export function registerChannelStore(): void {
  registerStoreMethods('channels', channelMethods);
  registerProposalStore();
  registerReconcileMarks();
}
