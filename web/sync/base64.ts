// Database bytes across the host bridge: standard Base64 with "=" padding. Both directions
// are one linear pass over typed arrays: databases reach 100 MB, and a regular expression
// over text that long runs out of stack in the engines the app runs in. Where the engine has
// Base64 of its own (Uint8Array.fromBase64 and toBase64), that does the pass: it writes the
// result once instead of building it byte by byte.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const ENCODE = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const INVALID = 255;
const DECODE = new Uint8Array(256).fill(INVALID);
for (let i = 0; i < ALPHABET.length; i++) DECODE[ALPHABET.charCodeAt(i)] = i;
const PAD = 61; // '='

interface EngineBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface EngineBase64Static {
  fromBase64?: (text: string, options: { lastChunkHandling: 'loose' }) => Uint8Array;
}
const engineToBase64 = (Uint8Array.prototype as EngineBase64).toBase64;
const engineFromBase64 = (Uint8Array as EngineBase64Static).fromBase64;

export function bytesToBase64(bytes: Uint8Array): string {
  if (engineToBase64) return engineToBase64.call(bytes);
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (const whole = n - (n % 3); i < whole; i += 3) {
    const v = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = ENCODE[v >>> 18]!;
    out[o++] = ENCODE[(v >>> 12) & 63]!;
    out[o++] = ENCODE[(v >>> 6) & 63]!;
    out[o++] = ENCODE[v & 63]!;
  }
  if (i < n) {
    const v = (bytes[i]! << 16) | ((bytes[i + 1] ?? 0) << 8);
    out[o++] = ENCODE[v >>> 18]!;
    out[o++] = ENCODE[(v >>> 12) & 63]!;
    out[o++] = n - i === 2 ? ENCODE[(v >>> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  // ASCII, so Latin-1 decoding is exact; one call makes the text without partial strings.
  return new TextDecoder('latin1').decode(out);
}

/** Bytes per piece of `bytesToBase64Pieces`: a multiple of 3, so that each piece is whole Base64. */
const ENCODE_PIECE = 3 << 20;

/**
 * `bytesToBase64` of the bytes as the pieces of its text (joined, they are that text), one
 * piece at a time with `turn` awaited between them.
 */
export async function bytesToBase64Pieces(bytes: Uint8Array, turn: () => Promise<void>): Promise<string[]> {
  const pieces: string[] = [];
  for (let at = 0; at < bytes.length; at += ENCODE_PIECE) {
    if (at > 0) await turn();
    pieces.push(bytesToBase64(bytes.subarray(at, at + ENCODE_PIECE)));
  }
  return pieces;
}

const invalid = () => new Error('Base64 inválido');

/**
 * The engine's decoder, held to the same rules: it refuses symbols outside the alphabet and
 * misplaced padding itself, and skips white space, which the size then shows.
 */
function engineDecode(
  decode: NonNullable<EngineBase64Static['fromBase64']>,
  text: string,
  size: number,
): Uint8Array {
  let out: Uint8Array;
  try {
    out = decode(text, { lastChunkHandling: 'loose' });
  } catch {
    throw invalid();
  }
  if (out.length !== size) throw invalid();
  return out;
}

/** Decodes the whole groups of four in `text` before `end` into `out` from `o`; gives the new `o`. */
function decodeGroups(text: string, end: number, out: Uint8Array, o: number): number {
  for (let i = 0; i < end; i += 4) {
    const a = text.charCodeAt(i);
    const b = text.charCodeAt(i + 1);
    const c = text.charCodeAt(i + 2);
    const d = text.charCodeAt(i + 3);
    // Characters above 255 fall outside the table, which marks them like any other stranger.
    const va = a < 256 ? DECODE[a]! : INVALID;
    const vb = b < 256 ? DECODE[b]! : INVALID;
    const vc = c < 256 ? DECODE[c]! : INVALID;
    const vd = d < 256 ? DECODE[d]! : INVALID;
    if ((va | vb | vc | vd) === INVALID) throw invalid();
    const v = (va << 18) | (vb << 12) | (vc << 6) | vd;
    out[o++] = v >>> 16;
    out[o++] = (v >>> 8) & 255;
    out[o++] = v & 255;
  }
  return o;
}

/** Decodes the last group, at `at`, which ends in `pad` '=' (1 or 2); gives the new `o`. */
function decodePadded(text: string, at: number, pad: number, out: Uint8Array, o: number): number {
  const a = text.charCodeAt(at);
  const b = text.charCodeAt(at + 1);
  const va = a < 256 ? DECODE[a]! : INVALID;
  const vb = b < 256 ? DECODE[b]! : INVALID;
  if ((va | vb) === INVALID) throw invalid();
  out[o++] = (va << 2) | (vb >>> 4);
  if (pad === 1) {
    const c = text.charCodeAt(at + 2);
    const vc = c < 256 ? DECODE[c]! : INVALID;
    if (vc === INVALID) throw invalid();
    out[o++] = ((vb & 15) << 4) | (vc >>> 2);
  }
  return o;
}

/** The number of '=' that end a text of `len` units whose last two are `last` and `beforeLast`. */
const paddingOf = (len: number, last: number, beforeLast: number): number =>
  len > 0 && last === PAD ? (beforeLast === PAD ? 2 : 1) : 0;

/**
 * Canonical Base64 to bytes: a length that is a multiple of 4, only alphabet characters, and
 * at most two '=' at the very end. Anything else is refused.
 */
export function base64ToBytes(text: string): Uint8Array {
  if (typeof text !== 'string' || text.length % 4 !== 0) throw invalid();
  const len = text.length;
  const pad = paddingOf(len, text.charCodeAt(len - 1), text.charCodeAt(len - 2));
  const size = (len / 4) * 3 - pad;
  if (engineFromBase64) return engineDecode(engineFromBase64, text, size);
  const out = new Uint8Array(size);
  const body = pad ? len - 4 : len;
  const o = decodeGroups(text, body, out, 0);
  if (pad) decodePadded(text, body, pad, out, o);
  return out;
}

interface EngineSetFromBase64 {
  setFromBase64?: (
    this: Uint8Array,
    text: string,
    options: { lastChunkHandling: 'loose' | 'stop-before-partial' },
  ) => { read: number; written: number };
}
const engineSetFromBase64 = (Uint8Array.prototype as EngineSetFromBase64).setFromBase64;

/** Units of Base64 decoded between two turns. */
const SLICE = 1 << 20;

/** The unit `back` places before the end of the text the pieces make (NaN before its start). */
function unitFromEnd(pieces: readonly string[], back: number): number {
  for (let i = pieces.length - 1; i >= 0; i--) {
    const piece = pieces[i]!;
    if (back <= piece.length) return piece.charCodeAt(piece.length - back);
    back -= piece.length;
  }
  return NaN;
}

/**
 * `base64ToBytes` of the text that `pieces` make one after the other (cut anywhere), without
 * making that text: the bytes are decoded a slice at a time into one buffer, with `turn`
 * awaited between slices. The same rules, the same refusals.
 */
export async function base64PiecesToBytes(
  pieces: readonly string[],
  turn: () => Promise<void>,
): Promise<Uint8Array> {
  let len = 0;
  for (const piece of pieces) {
    if (typeof piece !== 'string') throw invalid();
    len += piece.length;
  }
  if (len % 4 !== 0) throw invalid();
  const pad = paddingOf(len, unitFromEnd(pieces, 1), unitFromEnd(pieces, 2));
  const size = (len / 4) * 3 - pad;
  const out = new Uint8Array(size);
  let o = 0;
  let done = 0; // units read so far, the carry included
  let carry = ''; // the units of a group cut by the end of a slice
  for (const piece of pieces) {
    for (let at = 0; at < piece.length; at += SLICE) {
      const slice = piece.slice(at, at + SLICE);
      done += slice.length;
      const last = done === len;
      const text = carry + slice;
      if (engineSetFromBase64) {
        let step: { read: number; written: number };
        try {
          step = engineSetFromBase64.call(out.subarray(o), text, {
            lastChunkHandling: last ? 'loose' : 'stop-before-partial',
          });
        } catch {
          throw invalid();
        }
        o += step.written;
        carry = text.slice(step.read);
        // a valid text leaves at most a cut group behind, and nothing at its end
        if (carry.length >= 4 || (last && carry)) throw invalid();
      } else if (last) {
        const body = pad ? text.length - 4 : text.length;
        o = decodeGroups(text, body, out, o);
        if (pad) o = decodePadded(text, body, pad, out, o);
        carry = '';
      } else {
        const whole = text.length - (text.length % 4);
        o = decodeGroups(text, whole, out, o);
        carry = text.slice(whole);
      }
      if (!last) await turn();
    }
  }
  // White space and '=' inside the text decode to fewer bytes than its length promises.
  if (o !== size) throw invalid();
  return out;
}

/** `base64PiecesToBytes` of a text that came whole or as the pieces it travelled in. */
export function base64TextToBytes(
  text: string | { readonly pieces: readonly string[] },
  turn: () => Promise<void>,
): Promise<Uint8Array> {
  const pieces = typeof text === 'string' ? [text] : text?.pieces;
  if (!Array.isArray(pieces)) return Promise.reject(invalid());
  return base64PiecesToBytes(pieces, turn);
}
