import type { SQLiteStore } from '../store';
import {
  AvailabilityPublishRequest,
  describeIssues,
  type ApartmentAvailability,
  type AvailabilityPublishRequest as PublishRequest,
} from './contract';
import { websiteStore } from './ports';

export type PublishResult = { ok: true; publishedAt: number } | { ok: false; error: string };

/** The property fields the publisher reads. */
export interface PublishableProperty {
  id: string;
  public_token?: string | null;
  allowed_origins_json?: string | null;
  show_prices?: boolean | number | null;
  max_range_days?: number | null;
  [column: string]: unknown;
}

export interface PublishOptions {
  store?: SQLiteStore;
  /** The POST gives up after this long (ms). */
  timeoutMs?: number;
  now?: () => number;
}

const DAY_MS = 86_400_000;
export const PUBLISH_TIMEOUT_MS = 30_000;
export const HTTPS_REQUIRED = 'La URL del Worker público debe usar https.';
const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

export function slugifyApartment(name: string): string {
  return name
    .toLowerCase()
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
}

export const utcDay = (ms: number) => new Date(ms).toISOString().slice(0, 10);
const dayMs = (day: string) => Date.parse(`${day}T00:00:00Z`);
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}/;

type Booking = {
  apartment_id?: unknown;
  property_id?: unknown;
  status?: unknown;
  check_in?: unknown;
  check_out?: unknown;
  deleted_at?: unknown;
};

/** The bookings that take nights, by apartment: not cancelled, not deleted. */
export function takenByApartment(bookings: readonly Booking[], apartmentIds: ReadonlySet<string>) {
  const by = new Map<string, Booking[]>();
  for (const b of bookings) {
    const apt = String(b.apartment_id ?? '');
    if (!apartmentIds.has(apt) || b.status === 'cancelled' || (b.deleted_at ?? null) !== null) continue;
    let list = by.get(apt);
    if (!list) by.set(apt, (list = []));
    list.push(b);
  }
  return by;
}

/** The nights of `bookings` as day indexes from `start` within `count` days. */
function takenNights(bookings: readonly Booking[], start: number, count: number): Uint8Array {
  const taken = new Uint8Array(count);
  for (const b of bookings) {
    const inText = String(b.check_in ?? '');
    const outText = String(b.check_out ?? '');
    if (!DAY_TEXT.test(inText) || !DAY_TEXT.test(outText)) continue;
    const from = Math.max(0, Math.ceil((dayMs(inText.slice(0, 10)) - start) / DAY_MS));
    const to = Math.min(count, Math.ceil((dayMs(outText.slice(0, 10)) - start) / DAY_MS));
    for (let i = from; i < to; i++) taken[i] = 1;
  }
  return taken;
}

/**
 * Per active apartment of the property, one day a day from `startDay` while before `endDay`
 * (UTC), taken when a booking of that apartment covers the night. Bookings are matched by
 * apartment: a booking filed under another property id still holds the apartment's nights.
 */
export async function buildAvailabilityPayload(
  propertyId: string,
  startDay: string,
  endDay: string,
  _showPrices: boolean,
  store: SQLiteStore = websiteStore(),
): Promise<ApartmentAvailability[]> {
  const [apartments, bookings] = await Promise.all([store.getApartments(propertyId), store.getBookings()]);
  console.log(
    `[WEB:PUBLISH] Calculating availability for property ${propertyId}: ${apartments.length} apartments, ${bookings.length} bookings`,
  );
  const start = dayMs(startDay);
  const count = Math.max(0, Math.round((dayMs(endDay) - start) / DAY_MS));
  if (!Number.isFinite(start) || !Number.isFinite(count))
    throw new Error(`Invalid range ${startDay}–${endDay}`);
  const dates = Array.from({ length: count }, (_, i) => utcDay(start + i * DAY_MS));
  const active = apartments.filter((a) => a.is_active !== false);
  const byApartment = takenByApartment(bookings, new Set(active.map((a) => a.id)));
  return active.map((apt) => {
    const taken = takenNights(byApartment.get(apt.id) ?? [], start, count);
    const days = dates.map((date, i) => ({ date, isAvailable: taken[i] === 0 }));
    const free = days.reduce((n, d) => n + (d.isAvailable ? 1 : 0), 0);
    console.log(`[WEB:PUBLISH] Apartment ${apt.name}: ${free}/${days.length} days available`);
    return {
      apartmentId: apt.id,
      apartmentSlug: slugifyApartment(String(apt.name ?? '')),
      publicBasePrice: apt.publicBasePrice ?? null,
      currency: apt.currency || 'EUR',
      days,
    };
  });
}

function parseOrigins(text: unknown): string[] {
  if (text === null || text === undefined || text === '') return [];
  const value: unknown = JSON.parse(String(text));
  if (!Array.isArray(value) || !value.every((o) => typeof o === 'string'))
    throw new Error('se esperaba una lista de textos');
  return value;
}

/** The publish address, when the worker URL is https: (or http: on this machine). */
function publishTarget(workerUrl: string): URL | null {
  let url: URL;
  try {
    url = new URL(`${workerUrl}/public/publish`);
  } catch {
    return null;
  }
  if (url.username || url.password) return null;
  if (url.protocol === 'https:') return url;
  return url.protocol === 'http:' && LOOPBACK.has(url.hostname) ? url : null;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** Reads an answer's body as text; empty text when it cannot be read. */
async function bodyText(res: Response): Promise<string> {
  try {
    return await res.text();
  } catch {
    return '';
  }
}

/**
 * Posts the property's availability for its range to the public worker. Always resolves:
 * every failure comes back as `{ok: false, error}`. The key goes in `Authorization` only.
 */
export async function publishAvailability(
  property: PublishableProperty,
  workerUrl: string,
  adminKey: string,
  options: PublishOptions = {},
): Promise<PublishResult> {
  const now = options.now ?? Date.now;
  let allowedOrigins: string[];
  try {
    allowedOrigins = parseOrigins(property.allowed_origins_json);
  } catch (err) {
    return { ok: false, error: `Orígenes permitidos no válidos: ${messageOf(err)}` };
  }
  const token = property.public_token ?? '';
  if (!token) return { ok: false, error: 'No hay token público configurado. Genera uno primero.' };
  const target = publishTarget(workerUrl);
  if (!target) return { ok: false, error: HTTPS_REQUIRED };
  const showPrices = property.show_prices === true || property.show_prices === 1;
  const maxRange = Number(property.max_range_days);
  const maxRangeDays = Number.isFinite(maxRange) && maxRange > 0 ? Math.floor(maxRange) : 365;

  console.log(`[WEB:PUBLISH] Starting publish for property ${property.id}`);
  const start = dayMs(utcDay(now()));
  const from = utcDay(start);
  const to = utcDay(start + maxRangeDays * DAY_MS);
  let request: PublishRequest;
  try {
    const store = options.store ?? websiteStore();
    const apartments = await buildAvailabilityPayload(property.id, from, to, showPrices, store);
    request = {
      propertyId: property.id,
      propertyPublicToken: token,
      allowedOrigins,
      showPrices,
      maxRangeDays,
      payload: { propertyId: property.id, from, to, generatedAt: new Date(now()).toISOString(), apartments },
    };
    const checked = AvailabilityPublishRequest.safeParse(request);
    if (!checked.success) throw new Error(describeIssues(checked.error));
  } catch (err) {
    console.error('[WEB:PUBLISH] Error calculating availability:', err);
    return { ok: false, error: `Error calculando disponibilidad: ${messageOf(err)}` };
  }

  const address = `${target.origin}${target.pathname}`;
  console.log(
    `[WEB:PUBLISH] Sending to ${address}: ${request.payload.apartments.length} apartments, ${from} → ${to}`,
  );
  const timeoutMs = options.timeoutMs ?? PUBLISH_TIMEOUT_MS;
  const abort = new AbortController();
  const timer = setTimeout(
    () => abort.abort(new Error(`sin respuesta en ${Math.round(timeoutMs / 1000)} s`)),
    timeoutMs,
  );
  try {
    const res = await fetch(target, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${adminKey}` },
      body: JSON.stringify(request),
      redirect: 'manual',
      credentials: 'omit',
      signal: abort.signal,
    });
    if (res.status < 200 || res.status > 299) {
      const body = await bodyText(res);
      console.error(`[WEB:PUBLISH] Worker responded ${res.status}`, body);
      return { ok: false, error: `Worker error ${res.status}: ${body}` };
    }
    void res.body?.cancel().catch(() => undefined);
    const publishedAt = now();
    console.log(`[WEB:PUBLISH] Published successfully at ${new Date(publishedAt).toISOString()}`);
    return { ok: true, publishedAt };
  } catch (err) {
    const reason = abort.signal.aborted ? abort.signal.reason : err;
    console.error('[WEB:PUBLISH] Network error:', messageOf(reason));
    return { ok: false, error: `Error de red: ${messageOf(reason)}` };
  } finally {
    clearTimeout(timer);
  }
}
