// The pricing and public-snapshot inspector of the diagnostics page: its checks of the input,
// the slug of an apartment's site, the remote snapshot and the local preview built from the
// database when the remote one cannot be read.
import { pricingStudioStore, type StayRule } from '../pricing';
import type { SQLiteStore } from '../store';
import { publicWorkerConfig } from '../website';

const DATE = /^\d{4}-\d{2}-\d{2}$/;
export const NO_SERVICE = 'No hay URL del servicio público configurada.';

/** The pricing error for the inputs, or null when they are usable. */
export function pricingInputError(apartmentId: string, from: string, to: string): string | null {
  if (!apartmentId) return 'Falta apartmentId';
  if (!DATE.test(from) || !DATE.test(to)) return 'from/to deben ser YYYY-MM-DD';
  if (!(to > from)) return 'to debe ser > from (to es exclusivo)';
  return null;
}

export interface PricingResult {
  defaults: unknown;
  nightlyRaw: unknown[];
  nightlyResolved: unknown[];
  stayRules: StayRule[];
}

export async function loadPricing(
  store: SQLiteStore,
  apartmentId: string,
  from: string,
  to: string,
): Promise<PricingResult> {
  const error = pricingInputError(apartmentId, from, to);
  if (error) throw new Error(error);
  const [defaults, nightlyRaw, nightlyResolved, stayRules] = await Promise.all([
    store.getPricingDefaults(apartmentId),
    store.getNightlyRates(apartmentId, from, to),
    pricingStudioStore.getNightlyRates(apartmentId, from, to),
    pricingStudioStore.computeStayRules(apartmentId, from, to),
  ]);
  return { defaults, nightlyRaw, nightlyResolved, stayRules };
}

const RANK: Record<string, number> = { NOT_ALLOWED: 2, WITH_SURCHARGE: 1 };

/** "minNightsEffective (max in range): N · shortStayPolicy (worst): MODE". */
export function stayRuleSummary(rules: readonly Partial<StayRule>[]): string {
  const maxNights = rules.reduce((m, r) => Math.max(m, Number(r.minNights ?? 0) || 0), 0);
  let worst = 'n/a';
  if (rules.length > 0) {
    let rank = 0;
    worst = 'ALLOWED';
    for (const r of rules) {
      const own = RANK[String(r.shortStayMode)] ?? 0;
      if (own > rank) {
        rank = own;
        worst = String(r.shortStayMode);
      }
    }
  }
  return `minNightsEffective (max in range): ${maxNights} · shortStayPolicy (worst): ${worst}`;
}

export interface ResolvedSlug {
  slug: string | null;
  propertyId: string | null;
}

/** The slug of the apartment's property site: the latest published one, else the latest of any. */
export async function resolveSlug(store: SQLiteStore, apartmentId: string): Promise<ResolvedSlug> {
  const row = (
    await store.query('SELECT property_id FROM apartments WHERE id = ? LIMIT 1', [apartmentId])
  )[0];
  const propertyId = row?.property_id ? String(row.property_id) : null;
  if (!propertyId) return { slug: null, propertyId: null };
  const first = async (sql: string) => {
    try {
      const site = (await store.query(sql, [propertyId]))[0];
      return site?.subdomain ? String(site.subdomain) : null;
    } catch {
      return null;
    }
  };
  const slug =
    (await first(
      'SELECT subdomain FROM web_sites WHERE property_id = ? AND is_published = 1 ORDER BY updated_at DESC LIMIT 1',
    )) ??
    (await first('SELECT subdomain FROM web_sites WHERE property_id = ? ORDER BY updated_at DESC LIMIT 1'));
  return { slug, propertyId };
}

/** The public availability address of a property, with literal date placeholders. */
export function availabilityUrlTemplate(baseUrl: string, propertyId: string): string {
  return `${baseUrl}/public/availability?propertyId=${encodeURIComponent(propertyId)}&from=YYYY-MM-DD&to=YYYY-MM-DD`;
}

/** What the public site would be given, built from the database. */
export async function localPreview(
  store: SQLiteStore,
  propertyId: string,
  slug: string | null,
  baseUrl: string,
) {
  const snap = await store.loadPropertySnapshot(propertyId);
  const p = snap.property;
  return {
    _meta: {
      source: 'local_preview',
      note: 'Fetch remoto fallido; esto es el JSON que genera localmente a partir de DB.',
    },
    version: 1,
    slug,
    site: {
      id: p.id,
      name: p.name,
      description: p.description || null,
      logoUrl: p.logo || null,
      contact: { phone: p.phone || null, email: p.email || null, location: p.location || null },
    },
    apartments: snap.apartments.map((a) => ({
      id: a.id,
      name: a.name,
      photos: [],
      capacity: null,
      publicBasePrice: a.publicBasePrice ?? a.public_base_price ?? null,
      currency: a.currency || p.currency || 'EUR',
    })),
    availability: {
      enabled: p.web_calendar_enabled === true,
      propertyId,
      urlTemplate: availabilityUrlTemplate(baseUrl, propertyId),
    },
  };
}

export interface SnapshotOutcome {
  snapshot: unknown;
  error: string | null;
  /** The slug the remote answer was read for (put into the override field). */
  usedSlug: string | null;
}

type Fetch = (
  url: string,
  init: RequestInit,
) => Promise<Pick<Response, 'ok' | 'status' | 'statusText' | 'text'>>;

/**
 * Reads the public snapshot of the apartment's site; on any failure, the local preview of
 * its property when that is known. Nothing but the slug is sent: no credentials.
 */
export async function loadSnapshot(
  store: SQLiteStore,
  apartmentId: string,
  override: string,
  options: { baseUrl?: string; fetch?: Fetch } = {},
): Promise<SnapshotOutcome> {
  const baseUrl = options.baseUrl ?? publicWorkerConfig.url();
  const doFetch: Fetch = options.fetch ?? ((url, init) => fetch(url, init));
  let propertyId: string | null = null;
  let slugForPreview: string | null = override || null;
  try {
    if (!apartmentId) throw new Error('Falta apartmentId (se usa para resolver el slug)');
    const resolved = await resolveSlug(store, apartmentId);
    propertyId = resolved.propertyId;
    const slug = override || resolved.slug;
    slugForPreview = slug;
    if (!slug)
      throw new Error('No se pudo resolver slug desde apartmentId (no hay web_sites para la propiedad).');
    // Without a configured service the request would go to this page's own origin.
    if (!baseUrl) throw new Error(NO_SERVICE);
    const url = `${baseUrl}/public/site-config/snapshot?slug=${encodeURIComponent(slug)}`;
    const res = await doFetch(url, { method: 'GET', mode: 'cors', credentials: 'omit' });
    const body = await res.text();
    if (!res.ok) throw new Error(`HTTP ${res.status} cargando snapshot: ${body || res.statusText}`);
    return { snapshot: JSON.parse(body) as unknown, error: null, usedSlug: slug };
  } catch (err) {
    const error = err instanceof Error ? err.message : String(err);
    let snapshot: unknown = null;
    if (propertyId) {
      try {
        snapshot = await localPreview(store, propertyId, slugForPreview, baseUrl);
      } catch {
        // no preview either: the error alone shows
      }
    }
    return { snapshot, error, usedSlug: null };
  }
}

/** The `publicBasePrice` line of the selected apartment in a snapshot. */
export function snapshotBasePrice(snapshot: unknown, apartmentId: string): string {
  try {
    const list = (snapshot as { apartments?: unknown }).apartments;
    if (!Array.isArray(list)) return 'n/a';
    const found = list.find((a) => (a as { id?: unknown }).id === apartmentId) as
      { publicBasePrice?: unknown } | undefined;
    const price = found?.publicBasePrice;
    return price === undefined || price === null ? 'null' : String(price);
  } catch {
    return 'n/a';
  }
}

/** JSON indented by two spaces, or the value's plain text form. */
export function prettyJson(value: unknown): string {
  try {
    const text = JSON.stringify(value, null, 2);
    return text === undefined ? String(value) : text;
  } catch {
    return String(value);
  }
}
