import { CREDENTIAL_FIELDS, SQLiteStore, registerStoreMethods, type Row } from '../store';

/** A row of `properties` in read form. */
export interface Property {
  id: string;
  name: string;
  description?: string;
  color?: string | null;
  created_at?: number | null;
  updated_at?: number | null;
  project_id?: string | null;
  is_active?: boolean;
  timezone?: string;
  currency?: string;
  web_calendar_enabled?: boolean;
  public_token?: string | null;
  allowed_origins_json?: string;
  show_prices?: boolean;
  max_range_days?: number;
  last_published_at?: number | null;
  location?: string;
  logo?: string;
  phone?: string;
  email?: string;
  [column: string]: unknown;
}

/** A row of `apartments` in read form. */
export interface Apartment {
  id: string;
  property_id: string;
  name: string;
  color?: string;
  created_at?: number;
  updated_at?: number;
  project_id?: string | null;
  is_active?: boolean;
  deleted_at?: number | null;
  ical_export_token?: string | null;
  ical_out_url?: string | null;
  ical_last_publish?: number | null;
  ical_event_count?: number | null;
  public_base_price?: number | null;
  currency?: string;
  /** The public "from" price per night, when usable; saved into `public_base_price`. */
  publicBasePrice?: number | null;
  /** `base_price` of the apartment's pricing defaults (from `getApartments` only). */
  studio_base_price?: number | null;
  [column: string]: unknown;
}

export interface PropertySnapshot {
  property: Property;
  apartments: Apartment[];
  media: Row[];
  settings: Record<string, unknown>;
  policies: Row[];
  aiFacts: Row[];
}

/** A finite number above 0, else null (numeric text counts). */
export function usablePrice(value: unknown): number | null {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) && n > 0 ? n : null;
}

const setFlag = (v: unknown) => v === true || (typeof v === 'number' && v !== 0);

function propertyFlags(row: Row): Property {
  return {
    ...(row as Record<string, unknown>),
    is_active: row.is_active !== 0,
    web_calendar_enabled: row.web_calendar_enabled === 1,
    show_prices: row.show_prices === 1,
  } as Property;
}

function readProperty(row: Row): Property {
  const p = propertyFlags(row);
  if (row.max_range_days === null || row.max_range_days === undefined) p.max_range_days = 365;
  return p;
}

function readApartment(row: Row, publicBasePrice: number | null): Apartment {
  return {
    ...(row as Record<string, unknown>),
    is_active: row.is_active !== 0,
    currency: row.currency ? String(row.currency) : 'EUR',
    publicBasePrice,
  } as Apartment;
}

const likeText = (text: string) => `%${text}%`;

const pricingMethods = {
  async getProperties(this: SQLiteStore): Promise<Property[]> {
    return (await this.query('SELECT * FROM properties')).map(readProperty);
  },

  async findPropertyByName(this: SQLiteStore, text: string): Promise<Property | null> {
    const row = (await this.query('SELECT * FROM properties WHERE name LIKE ? LIMIT 1', [likeText(text)]))[0];
    return row ? readProperty(row) : null;
  },

  async saveProperty(this: SQLiteStore, p: Partial<Property> & { id: string }): Promise<void> {
    const maxRange = Number(p.max_range_days);
    await this.upsertRow('properties', {
      id: p.id,
      name: p.name ?? null,
      description: p.description ?? '',
      color: p.color ?? null,
      created_at: p.created_at ?? null,
      updated_at: p.updated_at ?? Date.now(),
      project_id: this.getProjectScopeId(),
      is_active: p.is_active === false ? 0 : 1,
      timezone: p.timezone || 'Europe/Madrid',
      currency: p.currency || 'EUR',
      web_calendar_enabled: setFlag(p.web_calendar_enabled) ? 1 : 0,
      public_token: p.public_token ?? null,
      allowed_origins_json: p.allowed_origins_json ?? '[]',
      show_prices: setFlag(p.show_prices) ? 1 : 0,
      max_range_days: Number.isFinite(maxRange) && maxRange !== 0 ? maxRange : 365,
      last_published_at: p.last_published_at ?? null,
      location: p.location ?? '',
      logo: p.logo ?? '',
      phone: p.phone ?? '',
      email: p.email ?? '',
    });
  },

  /**
   * Deletes the property and its apartments together, or nothing. The apartments go first, so
   * their rate plans are gone before the property's cancellation policies they name. A website
   * naming the property refuses (its table keeps no reference the database could check).
   */
  async deleteProperty(this: SQLiteStore, id: string): Promise<void> {
    await this.transaction((tx) => {
      if (tx.query('SELECT 1 FROM web_sites WHERE property_id = ? LIMIT 1', [id]).length > 0)
        throw new Error('Property is used by a website');
      tx.executeWithParams('DELETE FROM apartments WHERE property_id = ?', [id]);
      tx.executeWithParams('DELETE FROM properties WHERE id = ?', [id]);
    });
  },

  async getAllApartments(this: SQLiteStore): Promise<Apartment[]> {
    return (await this.query('SELECT * FROM apartments')).map((r) =>
      readApartment(r, usablePrice(r.public_base_price)),
    );
  },

  /** The apartment of that id as `getAllApartments` lists it, read alone. */
  async getApartment(this: SQLiteStore, id: string): Promise<Apartment | null> {
    const row = (await this.query('SELECT * FROM apartments WHERE id = ? LIMIT 1', [id]))[0];
    return row ? readApartment(row, usablePrice(row.public_base_price)) : null;
  },

  async getApartments(this: SQLiteStore, propertyId: string): Promise<Apartment[]> {
    try {
      const rows = await this.query(
        'SELECT a.*, d.base_price AS studio_base_price FROM apartments a ' +
          'LEFT JOIN apartment_pricing_defaults d ON d.apartment_id = a.id WHERE a.property_id = ?',
        [propertyId],
      );
      return rows.map((r) =>
        readApartment(
          r,
          r.studio_base_price !== null && r.studio_base_price !== undefined
            ? usablePrice(r.studio_base_price)
            : usablePrice(r.public_base_price),
        ),
      );
    } catch {
      const rows = await this.query('SELECT * FROM apartments WHERE property_id = ?', [propertyId]);
      return rows.map((r) => readApartment(r, null));
    }
  },

  async findApartmentByName(this: SQLiteStore, text: string): Promise<Apartment | null> {
    const row = (await this.query('SELECT * FROM apartments WHERE name LIKE ? LIMIT 1', [likeText(text)]))[0];
    return row ? readApartment(row, usablePrice(row.public_base_price)) : null;
  },

  async saveApartment(this: SQLiteStore, a: Partial<Apartment> & { id: string }): Promise<void> {
    const now = Date.now();
    await this.upsertRow('apartments', {
      id: a.id,
      property_id: a.property_id ?? null,
      name: a.name || 'Unidad',
      color: a.color || '#4F46E5',
      created_at: a.created_at ?? now,
      updated_at: a.updated_at ?? now,
      project_id: this.getProjectScopeId(),
      is_active: a.is_active === false ? 0 : 1,
      deleted_at: a.deleted_at ?? null,
      ical_export_token: a.ical_export_token ?? null,
      ical_out_url: a.ical_out_url ?? null,
      ical_last_publish: a.ical_last_publish ?? null,
      ical_event_count: a.ical_event_count ?? null,
      public_base_price: a.publicBasePrice ?? null,
      currency: a.currency || 'EUR',
    });
  },

  async deleteApartment(this: SQLiteStore, id: string): Promise<void> {
    await this.executeWithParams('DELETE FROM apartments WHERE id = ?', [id]);
  },

  async softDeleteApartment(this: SQLiteStore, id: string): Promise<void> {
    await this.ensureInitialized();
    const now = Date.now();
    await this.executeWithParams('UPDATE apartments SET deleted_at = ?, updated_at = ? WHERE id = ?', [
      now,
      now,
      id,
    ]);
  },

  async loadPropertySnapshot(this: SQLiteStore, propertyId: string): Promise<PropertySnapshot> {
    const row = (await this.query('SELECT * FROM properties WHERE id = ?', [propertyId]))[0];
    if (!row) throw new Error('Property not found');
    const property = propertyFlags(row);
    const apartments = await this.getApartments(propertyId);
    // The snapshot feeds public presentation: the stored credentials stay out of it.
    const settings: Record<string, unknown> = {
      ...((await this.query("SELECT * FROM user_settings WHERE id = 'default' LIMIT 1"))[0] ?? {}),
    };
    for (const field of CREDENTIAL_FIELDS) delete settings[field];
    const policies = await this.query(
      "SELECT * FROM booking_policies WHERE (scope_type = 'PROPERTY' AND scope_id = ?) OR scope_type = 'GLOBAL'",
      [propertyId],
    );
    const aiFacts = await this.query('SELECT * FROM ai_facts WHERE property_id = ?', [propertyId]);
    let media: Row[];
    try {
      media = await this.query('SELECT * FROM media_assets');
    } catch (err) {
      if (
        !String((err as Error)?.message ?? err)
          .toLowerCase()
          .includes('no such table: media_assets')
      )
        throw err;
      media = [];
    }
    return { property, apartments, media, settings, policies, aiFacts };
  },
};

type PricingMethods = typeof pricingMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends PricingMethods {}
}

/** Adds the property and apartment methods to every store; the app entry calls it once. */
export function registerPricingStore(): void {
  registerStoreMethods('pricing', pricingMethods);
}
