// Cloud sync over WebDAV: the coordinator (host command for project folders, in-page
// elsewhere) and its stand-in that loads it on the first call, the page's WebDAV client,
// and the slug, Base64 and Blob helpers.
export {
  SyncCoordinator,
  NOT_CONFIGURED,
  NO_PROJECT,
  PASSWORD_ELSEWHERE,
  NO_LOCKS_NOTICE,
  REMOTE_NEWER,
  BOTH_CHANGED,
  LOCKED_BY_ANOTHER,
  HASH_MISMATCH,
  CREDENTIALS_IN_URL,
  CLIENT_ID_KEY,
  STATE_KEY_PREFIX,
  loadKeepingCredentials,
  type SyncHost,
  type SyncResult,
  type SyncConflict,
  type SyncStateRecord,
  type WebDavSyncResponse,
} from './SyncCoordinator';
export { LaterSyncCoordinator } from './later';
export {
  WebDavClient,
  basicAuthorization,
  credentialsInAddress,
  CORS_REFUSED,
  NO_ANSWER,
  NO_SPACE,
  SERVER_FAILED,
  DEFAULT_TIMEOUTS,
  LOCK_TTL_MS,
  type WebDavTimeouts,
} from './WebDavClient';
export { slugifyProjectName, slugFromFolderPath, allowedWebDavUrl } from './slug';
export {
  bytesToBase64,
  bytesToBase64Pieces,
  base64ToBytes,
  base64PiecesToBytes,
  base64TextToBytes,
} from './base64';
export { blobOf, BLOB_PIECE_BYTES } from './blob-pieces';
