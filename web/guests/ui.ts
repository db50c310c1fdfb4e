// Shared looks and wiring of the guest pages.
import type { SQLiteStore } from '../store';

/** What the guest pages take from the rooms above them; the shell wires them in. */
export interface GuestPagePorts {
  getStore: () => SQLiteStore;
  getActivePropertyId: () => string;
  /** The shared download (it logs the file's name). */
  triggerDownload: (blob: Blob, filename: string) => void;
  /**
   * Puts an e-mail to the booking's guest in the communications outbound queue, in the
   * booking's conversation; resolves once it is queued.
   */
  queueGuestEmail: (email: GuestEmailDraft) => Promise<void>;
}

/** An e-mail to a booking's guest, sent to the traveller's address through the inbox's queue. */
export interface GuestEmailDraft {
  travelerId: string;
  bookingId: string;
  propertyId: string | null;
  subject: string;
  body: string;
}

export const card = 'rounded-xl border border-slate-200 bg-white p-4 shadow-sm';
export const fieldClass =
  'w-full rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100';
export const labelClass = 'mb-1 block text-xs font-semibold uppercase tracking-wide text-slate-500';
export const primaryButton =
  'inline-flex items-center justify-center gap-2 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700 disabled:opacity-50';
export const secondaryButton =
  'inline-flex items-center justify-center gap-2 rounded-lg border border-slate-300 bg-white px-3 py-2 text-sm font-medium text-slate-700 hover:bg-slate-50 disabled:opacity-50';

/** The error's message only: what a failing guest operation held stays off the console. */
export const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));
