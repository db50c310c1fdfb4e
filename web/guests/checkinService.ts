import type { SQLiteStore } from '../store';
import { guestsStore } from './ports';
import { checkInRequestRow, type CheckInRequest } from './store';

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
  // Read part by part: the layout of a locale's date differs between ICU versions (the
  // desktop window's gives "12/17/2026" for en-CA).
  const format = (timeZone: string) => {
    const parts = new Intl.DateTimeFormat('en-CA', {
      timeZone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    }).formatToParts(now);
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
    return `${part('year')}-${part('month')}-${part('day')}`;
  };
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

    // A booking that has its own row is judged by that row: its dates and status. A record
    // rebuilt from the ledger takes a payment's date as its check-in, so it stands only for a
    // ledger stay without a row. A feed stay (keyed by the feed's UID) belongs to the row
    // carrying that UID as its reference.
    const rowIds = new Set(stored.map((b) => b.id));
    const rowRefs = new Set(stored.map((b) => b.external_ref).filter((r): r is string => !!r));
    const merged: WindowRecord[] = stored.map((b) => ({
      ...b,
      status: b.deleted_at != null ? 'cancelled' : b.status,
    }));
    const seen = new Set<string>();
    for (const rec of rebuilt) {
      if (rowIds.has(rec.id) || rowRefs.has(rec.id) || seen.has(rec.id)) continue;
      seen.add(rec.id);
      merged.push({ id: rec.id, status: rec.status, check_in: rec.check_in, external_ref: null });
    }

    const zone = settings.default_timezone;
    const today = todayInZone(typeof zone === 'string' ? zone : null);
    const end = addDays(today, WINDOW_DAYS);
    const candidates = merged.filter(
      (r) => r.status === 'confirmed' && !!r.check_in && r.check_in >= today && r.check_in <= end,
    );

    const existing = new Map<string, CheckInRequest>();
    for (const r of await store.getCheckInRequests()) existing.set(r.booking_id, r);
    const { locators, tokens } = await store.getCheckInIdentifiers();
    const takenLocators = new Set(locators.values());
    const takenTokens = new Set(tokens.values());
    // A generated value another booking already holds is drawn again.
    const freshLocator = (checkIn: string) => {
      let locator = this.generateLocator(checkIn);
      while (takenLocators.has(locator)) locator = this.generateLocator(checkIn);
      takenLocators.add(locator);
      return locator;
    };
    const freshToken = () => {
      let token = this.generateToken();
      while (takenTokens.has(token)) token = this.generateToken();
      takenTokens.add(token);
      return token;
    };

    // The run's writes go to the store as one step: a failure leaves none of them behind.
    const writes: { table: string; row: Record<string, unknown> }[] = [];
    const scope = store.getProjectScopeId();
    const now = Date.now();
    const result: CheckInRequest[] = [];
    for (const booking of candidates) {
      const checkIn = booking.check_in ?? '';
      const request = existing.get(booking.id);
      if (request) {
        let changed = false;
        if (!request.locator) {
          request.locator = locators.get(booking.id) ?? freshLocator(checkIn);
          changed = true;
        }
        if (!request.token) {
          request.token = tokens.get(booking.id) ?? freshToken();
          changed = true;
        }
        if (changed) writes.push({ table: 'checkin_requests', row: checkInRequestRow(request, scope) });
        result.push(request);
        continue;
      }
      let locator = (booking.external_ref ?? '').slice(0, 12);
      if (locator.length < 4) {
        locator = locators.get(booking.id) ?? '';
        if (!locator) {
          locator = freshLocator(checkIn);
          locators.set(booking.id, locator);
          writes.push({
            table: 'booking_locators',
            row: { booking_id: booking.id, locator, created_at: now },
          });
        }
      }
      let token = tokens.get(booking.id);
      if (!token) {
        token = freshToken();
        tokens.set(booking.id, token);
        writes.push({ table: 'checkin_tokens', row: { booking_id: booking.id, token, created_at: now } });
      }
      const created: CheckInRequest = {
        id: booking.id,
        booking_id: booking.id,
        status: 'PENDING',
        locator,
        token,
        sent_at: null,
        completed_at: null,
        created_at: now,
        project_id: scope,
      };
      existing.set(booking.id, created);
      writes.push({ table: 'checkin_requests', row: checkInRequestRow(created, scope) });
      result.push(created);
    }
    if (writes.length > 0) {
      await store.transaction((tx) => {
        for (const w of writes) tx.upsertRow(w.table, w.row);
      });
    }
    return result;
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
