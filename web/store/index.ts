// The application database: the one entry other subsystems import.
import './settings';

export {
  SQLiteStore,
  SCHEMA_FLAGS,
  registerStoreMethods,
  registerOpenStep,
  registerCounts,
  type SchemaFlag,
  type SchemaFlags,
  type ProjectCounts,
  type OpenOptions,
  type OpenContext,
  type CountStep,
  type Transaction,
  type TransactionOptions,
} from './store';
export type { UserSettings, Owner } from './settings';
export { readVersion, ReadVersions } from './read-versions';
export { isSqliteBytes, setSqlEngineLoader, loadSqlEngine } from './engine';
export { fileImageOf } from './file-image';
export { isDbReady, whenDbReady, markDbReady, markDbFailed, toDbAdapter, type DbAdapter } from './ready';
export { toBindValues, type Row, type SqlValue, type SqlParam } from './params';
export {
  TABLES,
  INDEXES,
  tableDef,
  isKnownTable,
  PROJECT_SCOPED_TABLES,
  type TableDef,
  type ColumnDef,
} from './schema';
export { buildUpsert, type UpsertOptions } from './upsert';
export { checkImportRows, type ImportBatch } from './import-rows';
export {
  registerStoreExchange,
  MERGE_TABLES,
  type DataImportResult,
  type StructureImportResult,
  type BootstrapOptions,
  type BootstrapSnapshot,
} from './exchange';
export { ensureEmailIngestTables, ensureWebSitesSchema } from './migrations';
export {
  CREDENTIAL_FIELDS,
  CREDENTIAL_OWNERS,
  credentialsKeptBy,
  type CredentialField,
} from './settings-row';
export {
  CredentialVault,
  credentialVault,
  setCredentialVault,
  memoryKeyStore,
  indexedDbKeyStore,
  type KeyStore,
} from './credentials';
export { logger } from './logger';
export { afterPageShown, holdingBackground, nextTask, pageShowing, pageTurns } from './page-turns';
export { APP_VERSION, DB_SCHEMA_VERSION } from './version';
export {
  notifyDataChanged,
  withSignalsHeld,
  onDataChanged,
  useDataRefresh,
  entityMatches,
  subscribeTopic,
  publishTopic,
  isMaintenanceModeOn,
  getMaintenanceModeReason,
  DATA_CHANGED_EVENT,
  type DataEntity,
  type DataChangedDetail,
  type MaintenanceModeDetail,
} from './signals';
export * from './predicates';
export { StaysByCheckIn, type DatedStay } from './stay-overlaps';
export * from './guest-utils';
export {
  formatLocaleDate,
  formatLocaleDateTime,
  formatLocaleTime,
  formatAmount,
  formatDayForUser,
  formatEuros,
  formatUserDate,
  formatUserDateTime,
  formatUserTime,
  getUserDateFormat,
  setUserDateFormat,
  type DateLike,
  type UserDateFormat,
} from './display-dates';
