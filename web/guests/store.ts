import { SQLiteStore, registerStoreMethods, type Row } from '../store';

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

const readTraveler = (row: Row): Traveler =>
  ({ ...(row as Record<string, unknown>), needs_document: row.needs_document === 1 }) as Traveler;

const guestMethods = {
  /** The travellers of this project (or of none), by given name. */
  async getTravelers(this: SQLiteStore): Promise<Traveler[]> {
    const rows = await this.query(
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
};

type GuestMethods = typeof guestMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends GuestMethods {}
}

/** Adds the traveller methods to every store; the app entry calls it once. */
export function registerGuestsStore(): void {
  registerStoreMethods('guests', guestMethods);
}
