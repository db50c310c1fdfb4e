import type { ProvisionalBooking } from './proposals';

export interface MatchableEvent {
  id: string;
  start_date?: string | null;
  end_date?: string | null;
  summary?: string | null;
  description?: string | null;
  apartment_id?: string | null;
}

export interface MatchableApartment {
  id: string;
  name?: string | null;
}

/** Whether a proposal belongs to the apartment: chosen for it, or naming it by id or name. */
export function proposalNamesApartment(p: ProvisionalBooking, apartment: MatchableApartment): boolean {
  if (p.apartment_id && p.apartment_id === apartment.id) return true;
  const hint = (p.apartment_hint ?? '').trim();
  if (!hint) return false;
  return hint === apartment.id || (apartment.name ?? '').toLowerCase().includes(hint.toLowerCase());
}

/**
 * The proposal a feed event stands for: the one already linked to it, else a genuine proposal
 * of the event's apartment from the same platform (or "OTHER") by reservation code, else by
 * equal dates. Feed blocks read as proposals never take part.
 */
export function matchEventToProvisional(
  event: MatchableEvent,
  connection: { channel_name?: string | null },
  records: readonly ProvisionalBooking[],
  apartment: MatchableApartment = { id: event.apartment_id ?? '' },
): ProvisionalBooking | null {
  const linked = records.find((r) => r.linked_calendar_event_id === event.id);
  if (linked) return linked;
  const candidates = records.filter(
    (r) =>
      !r.linked_calendar_event_id &&
      !!r.provisional_id &&
      (r.provider === 'OTHER' || r.provider === connection.channel_name) &&
      proposalNamesApartment(r, apartment),
  );
  const texts = `${event.summary ?? ''} ${event.description ?? ''}`.toLowerCase();
  const byCode = candidates.find(
    (r) => !!r.provider_reservation_id && texts.includes(r.provider_reservation_id.toLowerCase()),
  );
  if (byCode) return byCode;
  return (
    candidates.find(
      (r) => !!r.start_date && r.start_date === event.start_date && r.end_date === event.end_date,
    ) ?? null
  );
}
