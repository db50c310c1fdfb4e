import { SQLiteStore, registerStoreMethods, type Row } from '../store';
import { registerRegistryStore } from './registry/store';

/** A row of `travelers` in read form. */
export interface Traveler {
  id: string;
  nombre?: string | null;
  apellidos?: string | null;
  tipo_documento?: string | null;
  documento?: string | null;
  fecha_nacimiento?: string | null;
  telefono?: string | null;
  email?: string | null;
  nacionalidad?: string | null;
  provincia?: string | null;
  cp?: string | null;
  localidad?: string | null;
  direccion?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  project_id?: string | null;
  traveler_key?: string | null;
  needs_document: boolean;
  total_stays?: number | null;
  last_checkout?: string | null;
}

/** What a caller hands to `saveTraveler`: `id` is filled in on the caller's record when absent. */
export type TravelerInput = Omit<Partial<Traveler>, 'needs_document'> & { needs_document?: boolean | null };

/** A row of `stays`: one traveller's stay in one apartment. */
export interface Stay {
  id: string;
  traveler_id: string;
  apartment_id?: string | null;
  check_in: string;
  check_out?: string | null;
  source?: string | null;
  import_batch_id?: string | null;
  created_at?: number | null;
  project_id?: string | null;
}

/** A row of the global stay history: the stay and the name of its traveller on file. */
export interface StayHistoryRow {
  id: string;
  traveler_name: string;
  check_in: string;
  check_out?: string | null;
  source?: string | null;
  apartment_id?: string | null;
}

/** How many bookings of this project (or of none) name each traveller id. */
export type BookingCounts = ReadonlyMap<string, number>;

export type CheckInStatus = 'PENDING' | 'SENT' | 'COMPLETED';

/** A row of `checkin_requests`; its id is its booking's id. */
export interface CheckInRequest {
  id: string;
  booking_id: string;
  status: CheckInStatus | string;
  locator?: string | null;
  token?: string | null;
  sent_at?: number | null;
  completed_at?: number | null;
  created_at?: number | null;
  project_id?: string | null;
}

export interface BookingLocator {
  booking_id: string;
  locator: string;
  created_at: number;
}

export interface CheckInToken {
  booking_id: string;
  token: string;
  created_at: number;
}

const readTraveler = (row: Row): Traveler =>
  ({ ...(row as Record<string, unknown>), needs_document: row.needs_document === 1 }) as Traveler;

const orNull = <T>(v: T | null | undefined): T | null =>
  v === undefined || v === null || (v as unknown) === '' ? null : v;

const TRAVELER_TEXTS = [
  'documento',
  'fecha_nacimiento',
  'telefono',
  'email',
  'nacionalidad',
  'provincia',
  'cp',
  'localidad',
  'direccion',
  'traveler_key',
  'last_checkout',
] as const;

/** The row `saveCheckInRequest` writes: empty values NULL, the open project when it has none. */
export function checkInRequestRow(request: CheckInRequest, scope: string | null): Record<string, unknown> {
  return {
    id: request.id,
    booking_id: request.booking_id,
    status: request.status,
    locator: orNull(request.locator),
    token: orNull(request.token),
    sent_at: orNull(request.sent_at),
    completed_at: orNull(request.completed_at),
    created_at: request.created_at ?? null,
    project_id: orNull(request.project_id) ?? scope,
  };
}

const guestMethods = {
  /** The travellers of this project (or of none), by given name. */
  async getTravelers(this: SQLiteStore): Promise<Traveler[]> {
    // thousands of rows in a season: read with the page's turn between pieces
    const rows = await this.queryInTurns(
      'SELECT * FROM travelers WHERE project_id = ? OR project_id IS NULL ORDER BY nombre ASC',
      [this.getProjectScopeId()],
    );
    return rows.map(readTraveler);
  },

  /** The traveller with that id, whatever its project. */
  async getTravelerById(this: SQLiteStore, id: string): Promise<Traveler | null> {
    const row = (await this.query('SELECT * FROM travelers WHERE id = ? LIMIT 1', [id]))[0];
    return row ? readTraveler(row) : null;
  },

  /**
   * Saves the whole traveller in place, so their conversations and links stay. A key another
   * traveller of the project holds fails the save and leaves that traveller as it was.
   */
  async saveTraveler(this: SQLiteStore, traveler: TravelerInput): Promise<void> {
    if (!traveler.id) traveler.id = crypto.randomUUID();
    const now = Date.now();
    const row: Record<string, unknown> = {
      id: traveler.id,
      nombre: traveler.nombre ?? null,
      apellidos: traveler.apellidos ?? null,
      tipo_documento: orNull(traveler.tipo_documento) ?? 'DNI',
      created_at: traveler.created_at ?? now,
      updated_at: traveler.updated_at ?? now,
      project_id: this.getProjectScopeId(),
      needs_document: traveler.needs_document === true ? 1 : 0,
      total_stays: traveler.total_stays ?? 0,
    };
    for (const name of TRAVELER_TEXTS) row[name] = orNull(traveler[name]);
    await this.upsertRow('travelers', row);
  },

  /** Deletes the traveller; the schema's cascade takes their conversations. */
  async deleteTraveler(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM travelers WHERE id = ?', [id]);
  },

  /** This project's (or no project's) stays, newest check-in first; equal ones in stored order. */
  async getStays(this: SQLiteStore): Promise<Stay[]> {
    return (await this.query(
      'SELECT * FROM stays WHERE project_id = ? OR project_id IS NULL ORDER BY check_in DESC, rowid ASC',
      [this.getProjectScopeId()],
    )) as unknown as Stay[];
  },

  /**
   * The stays of `getStays`, in its order, each with its traveller's name when that traveller
   * is on file in this project (or in none), else ''. Equal check-ins keep the stored order.
   */
  async getStayHistory(this: SQLiteStore): Promise<StayHistoryRow[]> {
    const scope = this.getProjectScopeId();
    return (await this.query(
      `SELECT s.id, s.check_in, s.check_out, s.source, s.apartment_id,
          CASE WHEN t.id IS NULL THEN '' ELSE COALESCE(t.nombre, '') || ' ' || COALESCE(t.apellidos, '') END
            AS traveler_name
        FROM stays s
        LEFT JOIN travelers t ON t.id = s.traveler_id AND (t.project_id = ? OR t.project_id IS NULL)
        WHERE s.project_id = ? OR s.project_id IS NULL
        ORDER BY s.check_in DESC, s.rowid ASC`,
      [scope, scope],
    )) as unknown as StayHistoryRow[];
  },

  /** The bookings of this project (or of none) counted per non-empty traveller id. */
  async countBookingsByTraveler(this: SQLiteStore): Promise<BookingCounts> {
    const rows = await this.query(
      `SELECT traveler_id, COUNT(*) AS n FROM bookings
        WHERE (project_id = ? OR project_id IS NULL) AND traveler_id IS NOT NULL AND traveler_id <> ''
        GROUP BY traveler_id`,
      [this.getProjectScopeId()],
    );
    return new Map(rows.map((r) => [String(r.traveler_id), Number(r.n)]));
  },

  /** A traveller's stays in any project, newest first. */
  async getStaysByTravelerId(this: SQLiteStore, travelerId: string): Promise<Stay[]> {
    return (await this.query('SELECT * FROM stays WHERE traveler_id = ? ORDER BY check_in DESC', [
      travelerId,
    ])) as unknown as Stay[];
  },

  async saveStay(this: SQLiteStore, stay: Stay): Promise<void> {
    await this.upsertRow('stays', {
      id: stay.id,
      traveler_id: stay.traveler_id,
      apartment_id: stay.apartment_id ?? null,
      check_in: stay.check_in,
      check_out: stay.check_out ?? null,
      source: stay.source ?? null,
      import_batch_id: stay.import_batch_id ?? null,
      created_at: stay.created_at ?? null,
      project_id: this.getProjectScopeId(),
    });
  },

  async getBookingLocator(this: SQLiteStore, bookingId: string): Promise<string | null> {
    const row = (
      await this.query('SELECT locator FROM booking_locators WHERE booking_id = ? LIMIT 1', [bookingId])
    )[0];
    return orNull(row?.locator as string | null | undefined);
  },

  /** Stores a booking's locator in place; one another booking holds fails the save. */
  async saveBookingLocator(this: SQLiteStore, bookingId: string, locator: string): Promise<void> {
    await this.upsertRow('booking_locators', { booking_id: bookingId, locator, created_at: Date.now() });
  },

  async getCheckInToken(this: SQLiteStore, bookingId: string): Promise<string | null> {
    const row = (
      await this.query('SELECT token FROM checkin_tokens WHERE booking_id = ? LIMIT 1', [bookingId])
    )[0];
    return orNull(row?.token as string | null | undefined);
  },

  /** Stores a booking's token in place; one another booking holds fails the save. */
  async saveCheckInToken(this: SQLiteStore, bookingId: string, token: string): Promise<void> {
    await this.upsertRow('checkin_tokens', { booking_id: bookingId, token, created_at: Date.now() });
  },

  async getCheckInRequests(this: SQLiteStore): Promise<CheckInRequest[]> {
    return (await this.query('SELECT * FROM checkin_requests WHERE project_id = ? OR project_id IS NULL', [
      this.getProjectScopeId(),
    ])) as unknown as CheckInRequest[];
  },

  async saveCheckInRequest(this: SQLiteStore, request: CheckInRequest): Promise<void> {
    await this.upsertRow('checkin_requests', checkInRequestRow(request, this.getProjectScopeId()));
  },

  /** Every stored locator and token, by booking (one read each for a whole run). */
  async getCheckInIdentifiers(
    this: SQLiteStore,
  ): Promise<{ locators: Map<string, string>; tokens: Map<string, string> }> {
    const [locators, tokens] = await Promise.all([
      this.query(
        "SELECT booking_id, locator FROM booking_locators WHERE locator IS NOT NULL AND locator <> ''",
      ),
      this.query("SELECT booking_id, token FROM checkin_tokens WHERE token IS NOT NULL AND token <> ''"),
    ]);
    return {
      locators: new Map(locators.map((r) => [String(r.booking_id), String(r.locator)])),
      tokens: new Map(tokens.map((r) => [String(r.booking_id), String(r.token)])),
    };
  },
};

type GuestMethods = typeof guestMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends GuestMethods {}
}

/** Adds the traveller and check-in methods to every store; the app entry calls it once. */
export function registerGuestsStore(): void {
  registerStoreMethods('guests', guestMethods);
  registerRegistryStore();
}
