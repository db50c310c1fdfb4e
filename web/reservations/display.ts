// Names and fixed day/month/year texts for the booking screens.

interface NamedBooking {
  guest_name?: string | null;
  summary?: string | null;
}

interface NamedTraveler {
  nombre?: string | null;
  apellidos?: string | null;
}

/** The traveller's full name, else the booking's guest name, else its summary. */
export function getBookingDisplayName(booking: NamedBooking, traveler?: NamedTraveler | null): string {
  if (traveler) {
    const full = `${traveler.nombre ?? ''} ${traveler.apellidos ?? ''}`.trim();
    if (full) return full;
  }
  const guest = (booking.guest_name ?? '').trim();
  if (guest) return guest;
  const summary = (booking.summary ?? '').trim();
  if (summary) return summary;
  return 'Sin nombre';
}

/** "YYYY-MM-DD" as "DD/MM/YYYY"; any text not made of three "-" parts is left as it is. */
export function formatDayMonthYear(date: string | null | undefined): string {
  if (!date) return '';
  const parts = date.split('-');
  if (parts.length !== 3) return date;
  const [y, m, d] = parts;
  return `${d}/${m}/${y}`;
}

export function formatDayMonthYearRange(
  from: string | null | undefined,
  to: string | null | undefined,
): string {
  if (!from && !to) return '';
  return `${formatDayMonthYear(from)} → ${formatDayMonthYear(to)}`;
}
