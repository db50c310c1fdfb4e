import type { SQLiteStore } from '../store';

// This room sits below the project and channel rooms, so the app entry hands it the open
// project's store and the public calendar export.

/** The public calendar of a property, as the channel manager builds it. */
export interface PublicCalendarSource {
  export(propertyId: string): Promise<unknown>;
}

let storeSource: (() => SQLiteStore) | null = null;
let calendarSource: PublicCalendarSource | null = null;

export function connectProjectStore(source: () => SQLiteStore): void {
  storeSource = source;
}

export function connectPublicCalendar(source: PublicCalendarSource): void {
  calendarSource = source;
}

/** The open project's store. */
export function projectStore(): SQLiteStore {
  if (!storeSource) throw new Error('No project store connected');
  return storeSource();
}

export function publicCalendar(): PublicCalendarSource {
  if (!calendarSource) throw new Error('No public calendar export connected');
  return calendarSource;
}
