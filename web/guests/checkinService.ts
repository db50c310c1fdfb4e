import type { SQLiteStore } from '../store';
import { guestsStore } from './ports';
import type { CheckInRequest } from './store';

const FALLBACK_ZONE = 'Europe/Madrid';
const LOCATOR_ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';
// The largest multiple of 36 a byte reaches: bytes at or above it are drawn again, so every
// character is equally likely.
const LOCATOR_BYTE_LIMIT = 252;
const WINDOW_DAYS = 7;

/** The fields of a booking record the window and the locator are decided by. */
interface WindowRecord {
  id: string;
  status?: string | null;
  check_in?: string | null;
  external_ref?: string | null;
}

/** Today's date "YYYY-MM-DD" in that zone; an empty or unknown zone reads as Madrid. */
export function todayInZone(zone: string | null | undefined, now: Date = new Date()): string {
  const format = (timeZone: string) =>
    new Intl.DateTimeFormat('en-CA', {
      timeZone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    }).format(now);
  if (zone) {
    try {
      return format(zone);
    } catch {
      // an unknown zone name: the default below
    }
  }
  return format(FALLBACK_ZONE);
}

function addDays(iso: string, days: number): string {
  const [y, m, d] = iso.split('-').map(Number) as [number, number, number];
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

const isCancelled = (status: string | null | undefined) => (status ?? '').toLowerCase() === 'cancelled';

export class CheckInService {
  private readonly linkBase: string;
  private running: Promise<unknown> = Promise.resolve();

  constructor(origin: string = globalThis.location?.origin ?? '') {
    this.linkBase = `${origin}/#/checkin`;
  }

  private store(): SQLiteStore {
    return guestsStore();
  }

  /** "VN-" + YYMM of the check-in + "-" + six random characters from 0–9 and A–Z. */
  generateLocator(checkIn: string): string {
    const yy = checkIn.slice(2, 4);
    const mm = checkIn.slice(5, 7);
    let tail = '';
    const bytes = new Uint8Array(16);
    while (tail.length < 6) {
      crypto.getRandomValues(bytes);
      for (const b of bytes) {
        if (b >= LOCATOR_BYTE_LIMIT) continue;
        tail += LOCATOR_ALPHABET[b % 36];
        if (tail.length === 6) break;
      }
    }
    return `VN-${yy}${mm}-${tail}`;
  }

  /** The first 16 hexadecimal digits of a random version-4 UUID. */
  generateToken(): string {
    return crypto.randomUUID().replace(/-/g, '').slice(0, 16);
  }

  getPublicLink(token: string): string {
    return `${this.linkBase}/${token}`;
  }

  /**
   * Keeps one request per confirmed booking arriving from today to a week later. Runs one at
   * a time: a call made while another runs waits for it, so the locator and token a request
   * carries are always the stored ones.
   */
  regenerateRequests(): Promise<CheckInRequest[]> {
    const run = this.running.then(
      () => this.regenerate(),
      () => this.regenerate(),
    );
    this.running = run.catch(() => undefined);
    return run;
  }

  private async regenerate(): Promise<CheckInRequest[]> {
    const store = this.store();
    const settings = await store.getSettings();
    const [stored, rebuilt] = await Promise.all([store.getBookings(), store.getBookingsFromAccounting()]);

    const byId = new Map(stored.map((b) => [b.id, b]));
    const byRef = new Map<string, (typeof stored)[number]>();
    for (const b of stored) if (b.external_ref && !byRef.has(b.external_ref)) byRef.set(b.external_ref, b);

    // A booking with ledger movements is represented by its rebuilt record. A rebuilt feed
    // stay (keyed by the feed's UID) stands for the stored booking carrying that UID as its
    // reference. A booking whose own row is cancelled or deleted never gets a request.
    const merged: WindowRecord[] = [];
    const seen = new Set<string>();
    for (const rec of rebuilt) {
      const own = byId.get(rec.id);
      const feed = own ? undefined : byRef.get(rec.id);
      const booking = own ?? feed;
      if (booking && seen.has(booking.id)) continue;
      if (booking) seen.add(booking.id);
      else seen.add(rec.id);
      const dropped = booking && (booking.deleted_at != null || isCancelled(booking.status));
      merged.push({
        id: booking?.id ?? rec.id,
        status: dropped ? 'cancelled' : feed ? feed.status : rec.status,
        check_in: rec.check_in,
        external_ref: booking?.external_ref ?? null,
      });
    }
    for (const b of stored) {
      if (seen.has(b.id)) continue;
      merged.push({ ...b, status: b.deleted_at != null ? 'cancelled' : b.status });
    }

    const zone = settings.default_timezone;
    const today = todayInZone(typeof zone === 'string' ? zone : null);
    const end = addDays(today, WINDOW_DAYS);
    const candidates = merged.filter(
      (r) => r.status === 'confirmed' && !!r.check_in && r.check_in >= today && r.check_in <= end,
    );

    const existing = new Map<string, CheckInRequest>();
    for (const r of await store.getCheckInRequests()) existing.set(r.booking_id, r);

    const result: CheckInRequest[] = [];
    for (const booking of candidates) {
      const checkIn = booking.check_in ?? '';
      const request = existing.get(booking.id);
      if (request) {
        if (!request.locator) {
          request.locator =
            (await store.getBookingLocator(booking.id)) ?? (await this.freshLocator(store, checkIn));
          await store.saveCheckInRequest(request);
        }
        if (!request.token) {
          request.token = (await store.getCheckInToken(booking.id)) ?? (await this.freshToken(store));
          await store.saveCheckInRequest(request);
        }
        result.push(request);
        continue;
      }
      let locator = (booking.external_ref ?? '').slice(0, 12);
      if (locator.length < 4) {
        locator = (await store.getBookingLocator(booking.id)) ?? '';
        if (!locator) {
          locator = await this.freshLocator(store, checkIn);
          await store.saveBookingLocator(booking.id, locator);
        }
      }
      let token = await store.getCheckInToken(booking.id);
      if (!token) {
        token = await this.freshToken(store);
        await store.saveCheckInToken(booking.id, token);
      }
      const created: CheckInRequest = {
        id: booking.id,
        booking_id: booking.id,
        status: 'PENDING',
        locator,
        token,
        sent_at: null,
        completed_at: null,
        created_at: Date.now(),
        project_id: store.getProjectScopeId(),
      };
      await store.saveCheckInRequest(created);
      result.push(created);
    }
    return result;
  }

  // A generated value another booking already holds is drawn again.
  private async freshLocator(store: SQLiteStore, checkIn: string): Promise<string> {
    for (;;) {
      const locator = this.generateLocator(checkIn);
      if (!(await store.isLocatorTaken(locator))) return locator;
    }
  }

  private async freshToken(store: SQLiteStore): Promise<string> {
    for (;;) {
      const token = this.generateToken();
      if (!(await store.isTokenTaken(token))) return token;
    }
  }

  /** Marks the request of that booking as sent now; an unknown id changes nothing. */
  async markAsSent(id: string): Promise<void> {
    const store = this.store();
    const request = (await store.getCheckInRequests()).find((r) => r.id === id);
    if (!request) return;
    await store.saveCheckInRequest({ ...request, status: 'SENT', sent_at: Date.now() });
  }
}

export const checkinService = new CheckInService();
