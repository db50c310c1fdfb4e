// What a booking keeps of its feed event's description: enough to read it back, never a
// whole feed's worth of text in one row.

/** The most of an event's description a booking or movement keeps, in UTF-8 bytes. */
export const RAW_DESCRIPTION_BYTES = 4096;

const encoder = new TextEncoder();
const room = new Uint8Array(RAW_DESCRIPTION_BYTES);

/** The description's first 4 KB, cut at a character boundary; null stays null. */
export function rawDescription(text: string | null | undefined): string | null {
  if (text === null || text === undefined) return null;
  if (text.length * 3 <= RAW_DESCRIPTION_BYTES) return text;
  // encodeInto writes whole characters only, and says how much of the text it took
  const { read } = encoder.encodeInto(text, room);
  return read >= text.length ? text : text.slice(0, read);
}
