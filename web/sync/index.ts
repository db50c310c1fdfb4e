export {
  SyncCoordinator,
  NOT_CONFIGURED,
  NOT_AVAILABLE,
  type SyncResult,
  type SyncConflict,
  type SyncTransport,
} from './SyncCoordinator';
