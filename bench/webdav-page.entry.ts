// What the page bench needs of the sync room, bundled on its own for a bare page.
import { base64ToBytes, bytesToBase64, WebDavClient } from '../web/sync';

(globalThis as { benchSync?: unknown }).benchSync = { base64ToBytes, bytesToBase64, WebDavClient };
