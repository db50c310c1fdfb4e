// A library record keeps its database as a Blob: IndexedDB then stores a reference to bytes the
// browser already holds, where a Uint8Array is cloned (and copied out again on every read) on the
// page's thread. Records written before keep their bytes as they were and still read.

/** What a record's `data` can hold: a Blob, or bytes as older pages stored them. */
export type StoredBytes = Blob | Uint8Array | ArrayBuffer;

/**
 * Bytes per piece of the Blob. Making a Blob copies its bytes in one go; pieces made in tasks
 * of their own keep each copy short enough for the page to go on answering between them.
 */
export const BLOB_PIECE_BYTES = 1 << 20;

/**
 * Lets the page run its other tasks. A message, not a timer: a hidden page holds timers back
 * (up to a minute each), never messages.
 */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}

/** `bytes` as a Blob, made piece by piece; the caller must not change `bytes` meanwhile. */
export async function blobOf(bytes: Uint8Array, pieceBytes = BLOB_PIECE_BYTES): Promise<Blob> {
  if (bytes.byteLength <= pieceBytes) return new Blob([bytes as BlobPart]);
  const pieces: Blob[] = [];
  for (let start = 0; start < bytes.byteLength; start += pieceBytes) {
    if (start > 0) await nextTask();
    pieces.push(new Blob([bytes.subarray(start, start + pieceBytes) as BlobPart]));
  }
  // joins references to the pieces, copies no bytes
  return new Blob(pieces);
}

/** The bytes a record holds, whichever way it was written. */
export async function bytesOf(data: StoredBytes): Promise<Uint8Array> {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  throw new Error('The stored project holds no database');
}
