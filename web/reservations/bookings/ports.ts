// This room stands beside the project room, so the app entry hands the bookings page what it
// needs of the open project.

/** A project of the browser library, as its listing gives it. */
export interface ListedProject {
  id: string;
  name?: string | null;
  mode?: string | null;
  sizeBytes?: number | null;
}

export interface BookingsProjectPort {
  saveProject(): Promise<void>;
  activePropertyId(): string;
  /** Whether the open project holds no data yet. */
  isProjectEmpty(): boolean;
  /** The same, after a count that sees every write made so far. */
  countProjectEmpty(): Promise<boolean>;
  /** The active project id remembered in browser storage. */
  storedActiveProjectId(): string | null;
  listProjects(): Promise<ListedProject[]>;
}

let port: BookingsProjectPort | null = null;

export function connectBookingsProject(source: BookingsProjectPort): void {
  port = source;
}

export function bookingsProject(): BookingsProjectPort {
  if (!port) throw new Error('No project connected to the bookings page');
  return port;
}
