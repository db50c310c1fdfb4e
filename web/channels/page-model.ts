// What the channel manager page shows, worked out from the rows it has read: connection
// statuses, the source form's URL rules, a feed's statistics and the general view's lists.
import {
  flaggedPairs,
  isBlockOrProvisional,
  isRealBooking,
  StaysByCheckIn,
  type FlaggedPair,
  type SQLiteStore,
} from '../store';
import type { CalendarEvent, ChannelConnection } from './store';
import { SYNC_INCOMPLETE } from './sync-stop';

export type Booking = Awaited<ReturnType<SQLiteStore['getBookings']>>[number];

export const STALE_AFTER_MS = 7_200_000;

export type StatusTone =
  'paused' | 'ok' | 'error' | 'offline' | 'blocked' | 'token' | 'pending' | 'stale' | 'incomplete';

/** The label and tone of a connection's status badge. */
export function connectionStatus(
  c: Pick<ChannelConnection, 'last_status' | 'enabled' | 'last_sync'>,
  now: number = Date.now(),
): { label: string; tone: StatusTone } {
  if (!c.enabled) return { label: ' Pausado', tone: 'paused' };
  switch (c.last_status) {
    case 'OK':
      return c.last_sync && now - c.last_sync > STALE_AFTER_MS
        ? { label: 'Desactualizado', tone: 'stale' }
        : { label: 'Sincronizado', tone: 'ok' };
    case SYNC_INCOMPLETE:
      return { label: 'Sincronización incompleta', tone: 'incomplete' };
    case 'ERROR':
      return { label: 'Error', tone: 'error' };
    case 'OFFLINE':
      return { label: 'Offline', tone: 'offline' };
    case 'BLOCKED':
      return { label: 'Bloqueado', tone: 'blocked' };
    case 'INVALID_TOKEN':
    case 'TOKEN_CADUCADO':
      return { label: 'Token Caducado', tone: 'token' };
    default:
      return { label: 'Pendiente', tone: 'pending' };
  }
}

export const URL_REQUIRED = 'URL iCal requerida';
export const URL_SCHEME_REFUSED =
  'URL no admitida: usa un enlace https:// (o http:// o mock:// para pruebas).';
export const URL_PLAIN_HTTP_WARNING =
  'Aviso: con http:// el calendario viaja sin cifrar. Usa https:// si tu plataforma lo permite.';

export type FeedUrlCheck = { ok: true; url: string; warning?: string } | { ok: false; error: string };

/** Whether the source form may save a feed URL: https:, http: (with a warning) and mock: only. */
export function checkFeedUrl(text: string): FeedUrlCheck {
  const url = text.trim();
  if (!url) return { ok: false, error: URL_REQUIRED };
  if (/^mock:/i.test(url)) return { ok: true, url };
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return { ok: false, error: URL_SCHEME_REFUSED };
  }
  if (!parsed.hostname) return { ok: false, error: URL_SCHEME_REFUSED };
  if (parsed.protocol === 'https:') return { ok: true, url };
  if (parsed.protocol === 'http:') return { ok: true, url, warning: URL_PLAIN_HTTP_WARNING };
  return { ok: false, error: URL_SCHEME_REFUSED };
}

/** The test feeds served beside the page, when the page itself comes over http(s). */
export function testFeedShortcuts(origin: string): { airbnb: string; booking: string } | null {
  if (!/^https?:\/\/[^/]+$/i.test(origin)) return null;
  return { airbnb: `${origin}/mock_airbnb.ics`, booking: `${origin}/mock_booking.ics` };
}

export interface FeedStats {
  total: number;
  confirmed: number;
  cancelled: number;
  allDay: number;
  withTimezone: number;
  withDuration: number;
  recurrent: number;
  enriched: boolean;
}

const GUEST_WORDS = /guest|reserva|huesped/i;

/** A feed's figures over its cached events; "enriched" when over a fifth carry guest details. */
export function feedStats(events: readonly CalendarEvent[]): FeedStats {
  const count = (test: (e: CalendarEvent) => boolean) => events.filter(test).length;
  const detailed = count((e) => (e.description ?? '').length > 20 || GUEST_WORDS.test(e.summary ?? ''));
  return {
    total: events.length,
    confirmed: count((e) => e.status === 'confirmed'),
    cancelled: count((e) => e.status === 'cancelled'),
    allDay: count((e) => (e.start_date ?? '').length === 10),
    withTimezone: count((e) => (e.start_date ?? '').includes('T')),
    withDuration: count((e) => (e.raw_data ?? '').includes('DURATION')),
    recurrent: count((e) => (e.raw_data ?? '').includes('RRULE')),
    enriched: events.length > 0 && detailed / events.length > 0.2,
  };
}

/** What "Proxy Usado:" reads for a connection. */
export function proxyUsed(c: Pick<ChannelConnection, 'sync_log' | 'force_direct'>): string {
  if ((c.sync_log ?? '').includes('Proxy:')) return 'Sí (Worker/Proxy)';
  return c.force_direct ? 'No (Directo)' : 'Auto';
}

/** Two active bookings of one apartment whose stays overlap, at least one flagged by a sync. */
export type ConflictPair = FlaggedPair<Booking>;

export interface GeneralLists {
  real: Booking[];
  blocks: Booking[];
  /** Flagged bookings that still overlap another active booking. */
  conflicts: Booking[];
  /** One per overlapping pair, in the order the bookings were read. */
  pairs: ConflictPair[];
  uncovered: Booking[];
}

function byApartment(bookings: readonly Booking[]): Map<string, Booking[]> {
  const lists = new Map<string, Booking[]>();
  for (const b of bookings) {
    const key = b.apartment_id ?? '';
    const list = lists.get(key);
    if (list) list.push(b);
    else lists.set(key, [b]);
  }
  return lists;
}

/** Each pair of overlapping real bookings of one apartment where a sync flagged either side. */
export const conflictPairs = (real: readonly Booking[]): ConflictPair[] => flaggedPairs(real);

/**
 * The general view's lists. A block is covered only by a real booking of its own apartment; a
 * flag whose booking no longer overlaps an active stay makes no pair and is not counted.
 */
export function generalLists(bookings: readonly Booking[]): GeneralLists {
  const live = bookings.filter((b) => b.status !== 'cancelled');
  const real = live.filter((b) => isRealBooking(b));
  const blocks = live.filter((b) => isBlockOrProvisional(b));
  const pairs = conflictPairs(real);
  const paired = new Set(pairs.flatMap((p) => [p.first.id, p.second.id]));
  const conflicts = real.filter((b) => !!b.conflict_detected && paired.has(b.id));
  const stays = new Map([...byApartment(real)].map(([id, list]) => [id, new StaysByCheckIn(list)]));
  const uncovered = blocks.filter(
    (b) => !stays.get(b.apartment_id ?? '')?.overlapsAny(b.check_in, b.check_out),
  );
  return { real, blocks, conflicts, pairs, uncovered };
}
