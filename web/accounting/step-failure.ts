import { toast } from 'sonner';

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** A failed step of a ledger tab: the user reads why in a toast; the page keeps what was typed. */
export function failed(what: string, err: unknown): void {
  console.error(`[Accounting] ${what}`, err);
  toast.error(`${what}: ${message(err)}`);
}
