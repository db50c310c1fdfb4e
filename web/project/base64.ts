// Database bytes across the host bridge: the sync room's strict Base64.
export { base64ToBytes, bytesToBase64 } from '../sync';
