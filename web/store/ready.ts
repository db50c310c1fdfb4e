import type { Connection } from './engine';
import type { Row } from './params';

/** A read adapter over one opened database. */
export interface DbAdapter {
  exec(sql: string): void;
  run(sql: string, params?: readonly unknown[]): void;
  queryAll(sql: string, params?: readonly unknown[]): Row[];
  close(): void;
}

export function toDbAdapter(conn: Connection): DbAdapter {
  return {
    exec: (sql) => conn.exec(sql),
    run: (sql, params = []) => conn.run(sql, params),
    queryAll: (sql, params = []) => conn.queryAll(sql, params),
    close: () => conn.close(),
  };
}

// One signal per page: completes at the first successful open of any store, or fails with
// the error of an open that fails before any has completed.
let latest: DbAdapter | null = null;
let settled = false;
let resolveReady!: (db: DbAdapter) => void;
let rejectReady!: (err: unknown) => void;
const ready = new Promise<DbAdapter>((resolve, reject) => {
  resolveReady = resolve;
  rejectReady = reject;
});
ready.catch(() => {});

export function isDbReady(): boolean {
  return latest !== null;
}

export function whenDbReady(): Promise<DbAdapter> {
  return ready;
}

export function markDbReady(db: DbAdapter): void {
  latest = db;
  if (!settled) {
    settled = true;
    resolveReady(db);
  }
}

export function markDbFailed(err: unknown): void {
  if (!settled) {
    settled = true;
    rejectReady(err);
  }
}
