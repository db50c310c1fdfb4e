// A library record keeps its database as a Blob (`blobOf`): IndexedDB then stores a reference
// to bytes the browser already holds, where a Uint8Array is cloned (and copied out again on every
// read) on the page's thread. Records written before keep their bytes as they were and still read.

/** What a record's `data` can hold: a Blob, or bytes as older pages stored them. */
export type StoredBytes = Blob | Uint8Array | ArrayBuffer;

/** The bytes a record holds, whichever way it was written. */
export async function bytesOf(data: StoredBytes): Promise<Uint8Array> {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  throw new Error('The stored project holds no database');
}
