// Database bytes across the host bridge: the sync room's strict Base64.
import type { HostText, TextPieces } from '../host';
import { pageTurns } from '../store';
import { base64TextToBytes, bytesToBase64Pieces } from '../sync';

export { base64ToBytes, bytesToBase64 } from '../sync';

/**
 * The Base64 of a database about to be sent to the host, as the pieces the call carries it in
 * (asked with the option `pieces`): encoded a piece at a time with the page's turns between,
 * and never made one text.
 */
export async function base64PiecesForSend(bytes: Uint8Array): Promise<TextPieces> {
  return { pieces: await bytesToBase64Pieces(bytes, pageTurns()) };
}

/**
 * The bytes of a database the host answered as Base64 (a text, or the pieces it came in),
 * decoded a slice at a time with the page's turns between: tens of megabytes in one go would
 * hold the page for most of a second.
 */
export function hostBase64ToBytes(text: HostText): Promise<Uint8Array> {
  return base64TextToBytes(text, pageTurns());
}
