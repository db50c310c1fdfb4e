export const APP_VERSION = '2.0.0';
export const DB_SCHEMA_VERSION = 2;
