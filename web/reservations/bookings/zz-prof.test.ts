import { it } from 'vitest';
import { openStore, seedLargeProject } from '../../store/test-helpers';
import { seedLedger } from '../test-ledger';
import { INITIAL_FILTERS } from './list';
import { readListSummary, readListWindow, readVerdicts } from './list-sql';

it('prof', async () => {
  const store = await openStore('p1');
  await seedLargeProject(store);
  await seedLedger(store, 50_000);
  const apartments = await store.getAllApartments();
  const t = async (n: string, f: () => Promise<unknown>) => { const t0 = performance.now(); await f(); console.log(n, (performance.now() - t0).toFixed(0)); };
  const orig = store.query.bind(store);
  (store as any).query = async (sql: string, p?: unknown[]) => { const t0 = performance.now(); const r = await orig(sql, p); const ms = performance.now() - t0; if (ms > 5) console.log('  q', ms.toFixed(0), sql.slice(0, 60).replace(/\s+/g, ' ')); return r; };
  let summary = await readListSummary(store);
  await t('summary', async () => { summary = await readListSummary(store); });
  const v = await readVerdicts(store, '');
  await t('verdicts', () => readVerdicts(store, ''));
  await t('verdicts-search', () => readVerdicts(store, 'huésped 12'));
  const q = { filters: INITIAL_FILTERS, sort: 'checkin_asc' as const, days: { local: '2026-01-10', madrid: '2026-01-10' } };
  await t('window', () => readListWindow(store, q, v, { apartments, summary, collator: new Intl.Collator('es') }, 0, 50));
  await t('window-search', () => readListWindow(store, { ...q, filters: { ...INITIAL_FILTERS, search: 'huésped 12' } }, v, { apartments, summary, collator: new Intl.Collator('es') }, 0, 50));
}, 300_000);
