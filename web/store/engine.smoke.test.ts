import initSqlJs from 'sql.js';
import { expect, test } from 'vitest';

test('the SQLite engine loads in Node', async () => {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  expect(db.exec('SELECT 1 + 1')[0]?.values[0]?.[0]).toBe(2);
  db.close();
});
