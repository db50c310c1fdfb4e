import type { SQLiteStore } from '../store';
import { projectStore } from '../pricing';

// The project manager and the online state sit above this room, so the app entry hands
// them in.

export interface ChannelProjectPort {
  store(): SQLiteStore;
  isProjectLoaded(): boolean;
  currentMode(): string;
  saveProject(): Promise<void>;
}

export interface OnlinePort {
  isOnline(): boolean;
  subscribe(listener: (online: boolean) => void): () => void;
}

let project: ChannelProjectPort = {
  store: projectStore,
  isProjectLoaded: () => false,
  currentMode: () => 'real',
  saveProject: async () => {},
};

const listeners = new Set<(online: boolean) => void>();
let online: OnlinePort = {
  isOnline: () => globalThis.navigator?.onLine ?? true,
  subscribe(listener) {
    listeners.add(listener);
    listener(this.isOnline());
    return () => listeners.delete(listener);
  },
};

export function connectChannelProject(port: ChannelProjectPort): void {
  project = port;
}

export function connectChannelOnline(port: OnlinePort): void {
  online = port;
}

export const channelProject = (): ChannelProjectPort => project;
export const channelOnline = (): OnlinePort => online;

/** The user's date format, owned by the reservations room; the app entry hands it in. */
export interface ChannelDatesPort {
  initDateFormat(store: SQLiteStore | null | undefined): Promise<void>;
  formatTimestampForUser(ms: number | null | undefined): string;
  formatDateForUser(date: string | null | undefined): string;
  formatRangeForUser(from: string | null | undefined, to: string | null | undefined): string;
}

const pad = (n: number) => String(n).padStart(2, '0');
const dayMonthYear = (date: string | null | undefined) => {
  const [y, m, d] = (date ?? '').split('-');
  return y && m && d ? `${d}/${m}/${y}` : (date ?? '');
};

// Until the app entry connects the user's format: the default day/month/year.
let dates: ChannelDatesPort = {
  initDateFormat: async () => {},
  formatTimestampForUser(ms) {
    if (!ms) return '';
    const t = new Date(ms);
    const day = `${String(t.getFullYear())}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}`;
    return `${dayMonthYear(day)} ${pad(t.getHours())}:${pad(t.getMinutes())}`;
  },
  formatDateForUser: dayMonthYear,
  formatRangeForUser: (from, to) => `${dayMonthYear(from)} → ${dayMonthYear(to)}`,
};

export function connectChannelDates(port: ChannelDatesPort): void {
  dates = port;
}

export const channelDates = (): ChannelDatesPort => dates;
