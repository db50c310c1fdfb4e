// Database bytes across the host bridge: the sync room's strict Base64.
import { nextTask } from '../store';
import { bytesToBase64 } from '../sync';

export { base64ToBytes, bytesToBase64 } from '../sync';

/**
 * The Base64 of a database about to be sent to the host, handed over in a later task: the
 * encode of a large database and the send that follows each take a task of their own.
 */
export async function base64ForSend(bytes: Uint8Array): Promise<string> {
  const text = bytesToBase64(bytes);
  await nextTask();
  return text;
}
