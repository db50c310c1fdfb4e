// The in-memory file a database is opened from. Handed plain bytes, the engine copies them into
// a file of exactly their size in one go, and the first write that adds a page copies that
// whole file again into one an eighth larger: two copies of the database, each one long task.
// An image built here is filled a piece at a time with page turns between the pieces, keeps
// room behind the database for the pages that later writes add, and is taken by the engine
// as its file as it is.

/** Bytes copied into an image between two looks at the clock. */
const PIECE = 1 << 20;
const MIN_ROOM = 1 << 20;
const MAX_ROOM = 64 << 20;

/** The page size the header states (1 stands for 65,536). */
function pageSizeOf(bytes: Uint8Array): number {
  const raw = (bytes[16] << 8) | bytes[17];
  return raw === 1 ? 65536 : raw;
}

/**
 * Whether zeros may trail the database in its file. SQLite takes the size the header states
 * (and ignores the rest of the file) when the header's change counter and its
 * version-valid-for number agree; an auto-vacuum database trims its file at each commit, and
 * a WAL database writes elsewhere, so both get no room.
 */
function statesItsSize(bytes: Uint8Array): boolean {
  if (bytes.length < 100) return false;
  const header = new DataView(bytes.buffer, bytes.byteOffset, 100);
  const pages = header.getUint32(28);
  return (
    bytes[18] === 1 &&
    bytes[19] === 1 &&
    pages > 0 &&
    pages * pageSizeOf(bytes) === bytes.length &&
    header.getUint32(24) === header.getUint32(92) &&
    header.getUint32(52) === 0
  );
}

/** The room behind the database: about what the engine would add at a growth, in whole pages. */
export function roomFor(bytes: Uint8Array): number {
  if (!statesItsSize(bytes)) return 0;
  const pageSize = pageSizeOf(bytes);
  const room = Math.min(MAX_ROOM, Math.max(MIN_ROOM, Math.ceil(bytes.length / 8)));
  return Math.ceil(room / pageSize) * pageSize;
}

/**
 * The engine's file system makes a new file from the first write's bytes as
 * `bytes.slice(0, length)`; the image answers that with itself, so the file is the image and
 * not a copy of it. Any other slice is a copy as usual.
 */
export function takenAsItIs(image: Uint8Array): Uint8Array {
  const copy = Uint8Array.prototype.slice;
  Object.defineProperty(image, 'slice', {
    configurable: true,
    value: (start = 0, end = image.length) =>
      start === 0 && end >= image.length ? image : copy.call(image, start, end),
  });
  return image;
}

/**
 * A file image of `bytes` for one open: a buffer of its own (the caller's bytes are only
 * read), filled a piece at a time with `turn` awaited between pieces. Give it to one open only:
 * the engine then writes into it.
 */
export async function fileImageOf(bytes: Uint8Array, turn: () => Promise<void>): Promise<Uint8Array> {
  const image = new Uint8Array(bytes.length + roomFor(bytes));
  for (let at = 0; at < bytes.length; at += PIECE) {
    image.set(bytes.subarray(at, Math.min(at + PIECE, bytes.length)), at);
    await turn();
  }
  return takenAsItIs(image);
}
