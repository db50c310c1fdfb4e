// Bytes as a Blob, for the browser to store or send from its own blob storage: IndexedDB then
// keeps a reference, and fetch streams the body, where a Uint8Array is cloned (for fetch, held
// until the upload ends) on the page's thread.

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
