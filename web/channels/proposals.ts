import {
  SQLiteStore,
  hasProvisionalId,
  isBlockOrProvisional,
  logger,
  notifyDataChanged,
  registerStoreMethods,
  type Row,
} from '../store';
import { checkoutService, type CheckoutBreakdown } from '../pricing';

export type ProposalStatus =
  'CONFIRMED' | 'PENDING_DETAILS' | 'INQUIRY' | 'HOLD' | 'PENDING_CONFIRMATION' | 'CANCELLED' | 'EXPIRED';

/** A stay proposed from outside and waiting for review; it lives on a booking row. */
export interface ProvisionalBooking {
  id: string;
  provider?: string;
  provider_reservation_id?: string;
  status?: ProposalStatus | string;
  source?: string;
  created_at?: number;
  updated_at?: number;
  expires_at?: number;
  start_date?: string;
  end_date?: string;
  guest_name?: string | null;
  pax_adults?: number;
  total_price?: number;
  currency?: string;
  apartment_id?: string | null;
  apartment_hint?: string | null;
  traveler_id?: string;
  notes?: string;
  missing_fields?: string[];
  confidence?: number;
  confidence_reason?: string;
  email_ingest_id?: string;
  linked_calendar_event_id?: string;
  connection_id?: string | null;
  ical_uid?: string | null;
  raw_summary?: string | null;
  raw_description?: string | null;
  /** The row's own `provisional_id`: set only on genuine proposals, never on feed blocks. */
  provisional_id?: string | null;
  [field: string]: unknown;
}

/** The booking policy captured when a direct-web proposal becomes a booking. */
export interface CapturedPolicy {
  policy_id: string;
  mode: string;
  breakdown: CheckoutBreakdown;
  captured_at: number;
}

export interface CancellationOutcome {
  refund_percent: number;
  refund_amount: number;
  explanation: string;
  cancellation_fee: number;
}

export interface WebHoldRequest {
  check_in: string;
  check_out: string;
  guest_name?: string;
  pax_adults?: number;
  total_price?: number;
  currency?: string;
  apartment_name?: string;
}

const ROW_STATUS: Record<string, string> = {
  CONFIRMED: 'confirmed',
  CANCELLED: 'cancelled',
  EXPIRED: 'cancelled',
};

function readStatus(rowStatus: unknown, stored: unknown): string | undefined {
  if (rowStatus === 'confirmed') return 'CONFIRMED';
  if (rowStatus === 'cancelled') return 'CANCELLED';
  return typeof stored === 'string' ? stored : undefined;
}

function parseSnapshot(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string' || !text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed))
      return parsed as Record<string, unknown>;
  } catch {
    // handled below, as an unusable snapshot
  }
  console.warn('Error parsing policy_snapshot as ProvisionalBooking');
  return null;
}

const str = (v: unknown): string | null => (v === null || v === undefined ? null : String(v));

function fromRow(row: Row): ProvisionalBooking {
  const rowFields = {
    start_date: str(row.check_in) ?? '',
    end_date: str(row.check_out) ?? '',
    connection_id: str(row.connection_id),
    ical_uid: str(row.ical_uid),
    raw_summary: str(row.raw_summary),
    raw_description: str(row.raw_description),
    apartment_id: str(row.apartment_id),
    provisional_id: str(row.provisional_id),
  };
  const snapshot = parseSnapshot(row.policy_snapshot);
  if (snapshot) {
    return {
      ...snapshot,
      id: typeof snapshot.id === 'string' && snapshot.id ? snapshot.id : String(row.id),
      status: readStatus(row.status, snapshot.status),
      total_price: Number(row.total_price ?? 0),
      guest_name: str(row.guest_name),
      ...rowFields,
    };
  }
  const source = String(row.source ?? '');
  const created = Number(row.created_at ?? 0);
  return {
    id: String(row.id),
    provider: source.includes('Airbnb') ? 'AIRBNB' : source.includes('Booking') ? 'BOOKING' : 'OTHER',
    status: row.status === 'confirmed' ? 'CONFIRMED' : 'PENDING_DETAILS',
    source: 'EMAIL_TRIGGER',
    created_at: created,
    updated_at: created,
    guest_name: str(row.guest_name) || 'Guest',
    pax_adults: Number(row.guests) || 1,
    total_price: Number(row.total_price) || 0,
    currency: 'EUR',
    ...rowFields,
  };
}

/** The booking row a proposal is stored as. */
function proposalRow(p: ProvisionalBooking): Record<string, unknown> {
  const status = p.status ?? '';
  const fromFeed = p.source === 'ICAL';
  return {
    id: p.id,
    provisional_id: p.id,
    property_id: 'prop_default',
    apartment_id: p.apartment_id || p.apartment_hint || 'apt_unknown',
    traveler_id: 'placeholder',
    check_in: p.start_date ?? '',
    check_out: p.end_date ?? '',
    status: ROW_STATUS[status] ?? 'pending',
    total_price: p.total_price ?? 0,
    guests: p.pax_adults ?? 1,
    source: fromFeed
      ? 'ICAL'
      : p.provider === 'DIRECT_WEB'
        ? 'DIRECT_WEB'
        : `EMAIL_TRIGGER (${p.provider ?? ''})`,
    external_ref: p.provider_reservation_id,
    created_at: p.created_at ?? Date.now(),
    guest_name: p.guest_name,
    enrichment_status: status === 'PENDING_DETAILS' ? 'PENDING' : 'COMPLETE',
    event_origin: fromFeed ? 'ical' : 'other',
    event_state: status === 'CONFIRMED' ? 'confirmed' : 'provisional',
    policy_snapshot: JSON.stringify(snapshotOf(p)),
  };
}

// The row's own fields are read back from the row, never from the JSON.
function snapshotOf(p: ProvisionalBooking): ProvisionalBooking {
  const copy = { ...p };
  delete copy.provisional_id;
  return copy;
}

/**
 * Runs one status update and then, for every row it changed, what a booking save derives:
 * payment movements, the mirror event, the write hook and the data-changed signal.
 */
async function updateWithDerivations(
  store: SQLiteStore,
  select: string,
  update: string,
  params: unknown[],
): Promise<void> {
  const changed = await store.transaction((tx) => {
    const ids = tx.query(select, params).map((r) => String(r.id));
    tx.executeWithParams(update, params);
    return ids;
  });
  if (changed.length === 0) return;
  for (const id of changed) {
    const booking = await store.getBooking(id);
    if (!booking) continue;
    await store.syncAccountingMovementsFromBooking(booking);
    try {
      await store.upsertCalendarEventFromBooking(booking);
    } catch (err) {
      console.warn('[SQLITE:SAVE] Failed to sync calendar event', err);
    }
  }
  await store.runWriteHook();
  notifyDataChanged('bookings');
}

function isProposalRow(r: Row): boolean {
  if (r.event_state === 'provisional') return true;
  if (!hasProvisionalId(r as never)) return false;
  const block = r.event_kind === 'BLOCK' || r.status === 'blocked';
  return !block || r.id === r.provisional_id;
}

const proposalMethods = {
  /**
   * Every proposal, newest first: rows with a provisional id and provisional placeholders. A
   * block (a feed's or one set by hand) is never a proposal, so it can never be confirmed into
   * a stay; only a proposal's own row may be blocked.
   */
  async getProvisionalBookings(this: SQLiteStore): Promise<ProvisionalBooking[]> {
    try {
      // Only the rows that may be proposals are read: a feed fills the table with tens of
      // thousands of stays, and reading them all was one long step of the general view.
      const rows = await this.query(
        this.schemaFlags.bookings_provisional_id
          ? `SELECT * FROM bookings WHERE event_state = 'provisional'
               OR (provisional_id IS NOT NULL AND provisional_id != '') ORDER BY created_at DESC`
          : 'SELECT * FROM bookings ORDER BY created_at DESC',
      );
      return rows.filter((r) => isProposalRow(r)).map(fromRow);
    } catch (err) {
      logger.error('Error deriving provisional bookings from bookings table', err);
      return [];
    }
  },

  /**
   * The proposals a reconciliation can match or place, in `getProvisionalBookings` order:
   * those with a provisional id or a snapshot. A block read as a proposal has neither, so it
   * carries no link, no hint and no provisional id and never takes part.
   */
  async getReconcilableProposals(this: SQLiteStore): Promise<ProvisionalBooking[]> {
    if (!this.schemaFlags.bookings_provisional_id) return this.getProvisionalBookings();
    try {
      const rows = await this.query(
        `SELECT * FROM bookings WHERE (provisional_id IS NOT NULL AND provisional_id != '')
           OR (policy_snapshot IS NOT NULL AND policy_snapshot != '') ORDER BY created_at DESC, rowid`,
      );
      return rows
        .filter((r) => isBlockOrProvisional(r as never) || hasProvisionalId(r as never))
        .map(fromRow);
    } catch (err) {
      logger.error('Error deriving provisional bookings from bookings table', err);
      return [];
    }
  },

  async saveProvisionalBooking(this: SQLiteStore, p: ProvisionalBooking): Promise<void> {
    await this.saveBooking(proposalRow(p) as Parameters<SQLiteStore['saveBooking']>[0]);
  },

  async deleteProvisionalBooking(this: SQLiteStore, id: string): Promise<void> {
    await this.deleteBooking(id);
  },

  /** Cancels the proposal's row and every booking made from it (reason and outcome are not kept). */
  async cancelProvisionalBooking(
    this: SQLiteStore,
    id: string,
    _reason?: string,
    _outcome?: Partial<CancellationOutcome> | Record<string, unknown>,
  ): Promise<void> {
    await updateWithDerivations(
      this,
      "SELECT id FROM bookings WHERE (id = ? OR provisional_id = ?) AND status IS NOT 'cancelled'",
      "UPDATE bookings SET status = 'cancelled' WHERE id = ? OR provisional_id = ?",
      [id, id],
    );
  },

  async createWebHold(this: SQLiteStore, req: WebHoldRequest, minutes = 15): Promise<ProvisionalBooking> {
    const now = Date.now();
    const hold: ProvisionalBooking = {
      id: crypto.randomUUID(),
      provider: 'DIRECT_WEB',
      status: 'HOLD',
      source: 'WEB_CHECKOUT',
      created_at: now,
      updated_at: now,
      expires_at: now + minutes * 60_000,
      start_date: req.check_in,
      end_date: req.check_out,
      guest_name: req.guest_name || 'Web Guest',
      pax_adults: req.pax_adults || 2,
      total_price: req.total_price || 0,
      currency: req.currency || 'EUR',
      apartment_hint: req.apartment_name,
    };
    await this.saveProvisionalBooking(hold);
    return hold;
  },

  /** Cancels the pending holds whose time is up; always answers 0. */
  async expireHolds(this: SQLiteStore): Promise<number> {
    const where =
      "provisional_id IS NOT NULL AND status = 'pending' AND JSON_EXTRACT(policy_snapshot, '$.expires_at') < ?";
    await updateWithDerivations(
      this,
      `SELECT id FROM bookings WHERE ${where}`,
      `UPDATE bookings SET status = 'cancelled' WHERE ${where}`,
      [Date.now()],
    );
    return 0;
  },

  async confirmWebBooking(this: SQLiteStore, id: string, _details?: unknown): Promise<void> {
    await updateWithDerivations(
      this,
      'SELECT id FROM bookings WHERE status IS NOT ? AND provisional_id = ?',
      'UPDATE bookings SET status = ? WHERE provisional_id = ?',
      ['pending', id],
    );
  },

  /** Turns a direct-web proposal into a confirmed booking with its captured policy. */
  async finalizeWebBooking(this: SQLiteStore, id: string) {
    const proposal = (await this.getProvisionalBookings()).find((p) => p.id === id);
    if (!proposal) throw new Error('La reserva provisional no existe o ha expirado.');
    const hint = proposal.apartment_hint ?? '';
    const apartment = (await this.query('SELECT * FROM apartments')).find(
      (a) => a.id === hint || a.name === hint,
    );
    if (!apartment) throw new Error(`Apartamento no válido: ${hint}`);
    const apartmentId = String(apartment.id);
    const start = proposal.start_date ?? '';
    const end = proposal.end_date ?? '';
    const clash = (await this.getBookings()).some(
      (b) =>
        b.apartment_id === apartmentId &&
        b.id !== proposal.id &&
        b.status !== 'cancelled' &&
        (b.check_in ?? '') < end &&
        (b.check_out ?? '') > start,
    );
    if (clash) {
      await this.cancelProvisionalBooking(proposal.id, 'Conflict during confirmation', {
        error: 'Double booking prevented',
      });
      throw new Error('Fechas ya no disponibles. Por favor reinicie la reserva.');
    }
    const policy = await this.resolveBookingPolicy(apartmentId);
    const breakdown = checkoutService.computeCheckout(
      {
        check_in: start,
        check_out: end,
        total_price: proposal.total_price ?? 0,
        guest_name: proposal.guest_name,
        guests: proposal.pax_adults,
        currency: proposal.currency,
      } as { total_price: number },
      policy,
    );
    const now = Date.now();
    const captured: CapturedPolicy = {
      policy_id: policy.id,
      mode: policy.payment_mode,
      breakdown,
      captured_at: now,
    };
    const booking = {
      id: crypto.randomUUID(),
      property_id: apartment.property_id as string | null,
      apartment_id: apartmentId,
      traveler_id: proposal.id,
      check_in: start,
      check_out: end,
      status: 'confirmed',
      total_price: proposal.total_price || 0,
      guests: proposal.pax_adults || 1,
      source: 'DIRECT_WEB',
      created_at: now,
      guest_name: proposal.guest_name ?? null,
      provisional_id: proposal.id,
      enrichment_status: 'COMPLETE',
      policy_snapshot: JSON.stringify(captured),
      payment_status: 'PENDING',
      payment_notes: 'Reserva Web Confirmada (Directa)',
    };
    // The new booking is written beside the proposal's row before that row goes.
    await this.saveBooking(booking);
    await this.deleteProvisionalBooking(proposal.id);
    console.log(`[DIRECT_WEB] Booking Confirmed: ${booking.id} for ${String(apartment.name)}`);
    return booking;
  },
};

type ProposalMethods = typeof proposalMethods;

declare module '../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends ProposalMethods {}
}

export function registerProposalStore(): void {
  registerStoreMethods('channel-proposals', proposalMethods);
}
