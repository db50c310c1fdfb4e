/** Source priorities of feeds and bookings (higher wins). */
export const CHANNEL_PRIORITY: Readonly<Record<string, number>> = Object.freeze({
  MANUAL: 100,
  BOOKING: 90,
  AIRBNB: 80,
  WEBSITE: 60,
  AGENCY: 50,
  VRBO: 40,
  OTHER: 10,
  ICAL: 10,
});

/** A channel's priority by name, any case; 10 for a missing or unknown name. */
export function getChannelPriority(channelName: string | null | undefined): number {
  if (!channelName) return 10;
  const key = String(channelName).toUpperCase();
  return Object.prototype.hasOwnProperty.call(CHANNEL_PRIORITY, key) ? CHANNEL_PRIORITY[key] : 10;
}

/** A connection's priority: its own when set (non-zero), else its channel's. */
export function effectivePriority(connection: {
  priority?: number | null;
  channel_name?: string | null;
}): number {
  const own = Number(connection.priority ?? 0);
  return own ? own : getChannelPriority(connection.channel_name);
}
