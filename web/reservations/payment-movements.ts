// A booking's payments mirrored in the ledger: one income movement per paid entry of a
// confirmed booking, the stay movement kept on the booking's dates.
import type { AccountingMovement } from '../accounting';
import type { SQLiteStore } from '../store';
import type { Booking, Payment } from './booking';
import { localDay } from './bookings/list';

const STAY = 'STAY_RESERVATION';

/** Standard Base64 of the text's UTF-8 bytes (`btoa` alone refuses characters above U+00FF). */
export function base64Utf8(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export const baseMovementHash = (bookingId: string) => `base_booking_${bookingId}`;

/** "B" (cash) for "Efectivo" in any case, else "A". */
export const bucketOf = (method: string | null | undefined) =>
  String(method ?? '').toLowerCase() === 'efectivo' ? 'B' : 'A';

const present = (v: unknown) => v !== null && v !== undefined && v !== '';

/**
 * The movements linked to a booking: its id or its outside reference as `reservation_id`,
 * in this project or in none, in the ledger's own order.
 */
export async function linkedMovements(store: SQLiteStore, b: Booking): Promise<AccountingMovement[]> {
  const refs = linkRefs(b);
  const rows = await store.query(linkedSql(refs.length), [store.getProjectScopeId(), ...refs]);
  return rows as unknown as AccountingMovement[];
}

/** What a movement's `reservation_id` names the booking by: its id, and its outside reference. */
export const linkRefs = (b: Booking): string[] => (b.external_ref ? [b.id, b.external_ref] : [b.id]);

/** The read of the movements linked to `count` ids or references (of `columns`: all by default). */
export const linkedSql = (count: number, columns = '*') =>
  `SELECT ${columns} FROM accounting_movements
    WHERE (project_id = ? OR project_id IS NULL) AND reservation_id IN (${Array.from({ length: count }, () => '?').join(', ')})
    ORDER BY date DESC, rowid`;

/**
 * The columns `planPaymentMovements` decides by. A plan made over movements read with these
 * alone is the whole plan when it saves no existing movement (a save copies the whole row).
 */
export const PLAN_COLUMNS =
  'id, reservation_id, source_event_type, check_in, check_out, payment_id, import_hash';

/** Whether the plan rewrites one of the movements it was made over. */
export const savesLinked = (ops: readonly MovementOp[], linked: readonly AccountingMovement[]) =>
  ops.some((op) => 'save' in op && linked.some((m) => m.id === op.save.id));

/** Movements read for many bookings, filed by `reservation_id`. */
export class LinkedMovements {
  private readonly lists = new Map<string, { at: number; m: AccountingMovement }[]>();

  constructor(rows: readonly AccountingMovement[]) {
    rows.forEach((m, at) => {
      const key = String(m.reservation_id);
      const list = this.lists.get(key);
      if (list) list.push({ at, m });
      else this.lists.set(key, [{ at, m }]);
    });
  }

  /** Those linked to the booking (its id or its outside reference), in the order read. */
  of(b: Booking): AccountingMovement[] {
    const own = this.lists.get(b.id) ?? [];
    const byRef = b.external_ref && b.external_ref !== b.id ? (this.lists.get(b.external_ref) ?? []) : [];
    return [...own, ...byRef].sort((x, y) => x.at - y.at).map(({ m }) => m);
  }
}

/** Whether bringing the booking's movements in step names its guest (a paid entry of a confirmed stay). */
export const needsGuest = (b: Booking) =>
  !!b.traveler_id && b.status === 'confirmed' && (b.payments ?? []).some((p) => p.status === 'pagado');

/** The guest a movement's concept names: the traveller's name when there is one. */
export const guestName = (b: Booking, traveler: { nombre?: unknown; apellidos?: unknown } | null) => {
  const name = traveler ? `${String(traveler.nombre ?? '')} ${String(traveler.apellidos ?? '')}`.trim() : '';
  return name || b.guest_name || 'Huésped';
};

async function guestLabel(store: SQLiteStore, b: Booking): Promise<string> {
  if (!needsGuest(b)) return b.guest_name || 'Huésped';
  return guestName(b, await store.getTravelerById(b.traveler_id!));
}

const conceptOf = (p: Payment, guest: string) => `Pago ${p.type || 'extra'} - ${guest} (${p.date ?? ''})`;
const amountOf = (p: Payment) => {
  const n = Number(p.amount);
  return Number.isFinite(n) ? n : 0;
};

/** One write to the ledger, in the order they are made. */
export type MovementOp = { save: AccountingMovement } | { remove: string };

/** Brings the booking's movements in step with its status, payments and dates. */
export async function syncPaymentMovements(store: SQLiteStore, b: Booking): Promise<void> {
  if (!store.schemaFlags.accounting_payment_id) return;
  const linked = await linkedMovements(store, b);
  const ops = planPaymentMovements(b, linked, await guestLabel(store, b), Date.now());
  for (const op of ops) {
    if ('save' in op) await store.saveMovement(op.save);
    else await store.deleteMovement(op.remove);
  }
}

/** The ledger writes that bring the booking's `linked` movements in step. */
export function planPaymentMovements(
  b: Booking,
  linked: readonly AccountingMovement[],
  guest: string,
  now: number,
): MovementOp[] {
  const ops: MovementOp[] = [];
  const stay = linked.find((m) => m.source_event_type === STAY);
  if (stay && (stay.check_in !== b.check_in || stay.check_out !== b.check_out)) {
    ops.push({ save: { ...stay, check_in: b.check_in, check_out: b.check_out, updated_at: now } });
  }

  const withPayment = linked.filter((m) => present(m.payment_id));
  if (b.status !== 'confirmed') {
    for (const m of withPayment) ops.push({ remove: m.id });
    return ops;
  }

  const payments = b.payments ?? [];
  const base = linked.find((m) => m.import_hash === baseMovementHash(b.id));
  let baseGone = !base;
  for (const p of payments) {
    const own =
      linked.find((m) => present(m.payment_id) && m.payment_id === p.id) ??
      linked.find((m) => m.id === p.id && !present(m.payment_id));
    if (p.status !== 'pagado') {
      if (own) ops.push({ remove: own.id });
      continue;
    }
    if (!baseGone && base) {
      console.log(`[ACCOUNTING] Deleting legacy base movement for booking ${b.id} to avoid duplication`);
      ops.push({ remove: base.id });
      baseGone = true;
    }
    const amount = amountOf(p);
    const fields = {
      // never a movement without a date
      date: p.date || localDay(),
      amount_gross: amount,
      amount_net: amount,
      payment_method: p.method,
      accounting_bucket: bucketOf(p.method),
      concept: conceptOf(p, guest),
      updated_at: now,
    };
    if (own) {
      ops.push({ save: { ...own, ...fields } });
    } else {
      ops.push({
        save: {
          id: crypto.randomUUID(),
          type: 'income',
          category: 'Alquiler',
          apartment_id: b.apartment_id ?? null,
          reservation_id: b.id,
          traveler_id: b.traveler_id ?? null,
          vat: 0,
          commission: 0,
          platform: b.source ?? null,
          payment_id: p.id,
          import_hash: base64Utf8(`${b.id}${p.id}${now}`).slice(0, 24),
          created_at: now,
          ...fields,
        },
      });
    }
  }

  const kept = new Set(payments.map((p) => p.id));
  for (const m of withPayment) if (!kept.has(String(m.payment_id))) ops.push({ remove: m.id });
  return ops;
}
