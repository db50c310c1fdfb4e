// Reads one entry of an outside ZIP away from the page's thread, so that a large or hostile
// archive never freezes the page while it inflates.
import { readNamedEntry, type NamedEntry } from './zip';

export interface ZipEntryRequest {
  zip: Uint8Array;
  names: readonly string[];
  cap: number;
}

export type ZipEntryReply =
  { ready: true } | { ok: true; entry: NamedEntry | null } | { ok: false; message: string };

self.onmessage = (event: MessageEvent<ZipEntryRequest>) => {
  const { zip, names, cap } = event.data;
  let reply: ZipEntryReply;
  try {
    reply = { ok: true, entry: readNamedEntry(zip, names, cap) };
  } catch (err) {
    reply = { ok: false, message: err instanceof Error ? err.message : String(err) };
  }
  const transfer = reply.ok && reply.entry ? [reply.entry.bytes.buffer as ArrayBuffer] : [];
  self.postMessage(reply, { transfer });
};

// the page tells a worker that never started from one that failed while reading
self.postMessage({ ready: true } satisfies ZipEntryReply);
