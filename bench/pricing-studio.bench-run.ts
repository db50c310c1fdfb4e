/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { addDaysIso, SQLiteStore } from '../web/store';
import { PricingStudioStore } from '../web/pricing';

const APARTMENTS = 50;
const DAYS = 365;
const OVERRIDES = 100;
const line = (text: string) => process.stdout.write(`pricing ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

function summary(times: number[]): string {
  const sorted = [...times].sort((a, b) => a - b);
  const total = times.reduce((a, b) => a + b, 0);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return `per call median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms; total ${total.toFixed(0)} ms`;
}

test('studio service figures', async () => {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  const studio = new PricingStudioStore(store);
  const today = studio.getTodayStr();
  const ids = Array.from({ length: APARTMENTS }, (_, i) => `apt${i}`);
  for (const id of ids) await store.savePricingDefaults(id, { basePrice: 80, defaultMinNights: 2 });

  const year = Array.from({ length: DAYS }, (_, d) => addDaysIso(today, d));
  const writes: number[] = [];
  for (const id of ids) {
    const rates = year.map((date, d) => ({ date, price: 90 + (d % 7), minNights: d % 5 === 0 ? 3 : null }));
    const t = performance.now();
    await studio.upsertNightlyRatesBulk(id, rates);
    writes.push(performance.now() - t);
  }
  line(`upsertNightlyRatesBulk, ${DAYS} new rates x ${APARTMENTS} apartments: ${summary(writes)}`);

  const rewrites: number[] = [];
  for (const id of ids) {
    const rates = year.map((date) => ({ date, price: 120 }));
    const t = performance.now();
    await studio.upsertNightlyRatesBulk(id, rates);
    rewrites.push(performance.now() - t);
  }
  line(`upsertNightlyRatesBulk, ${DAYS} existing rates x ${APARTMENTS} apartments: ${summary(rewrites)}`);

  // keep 100 overrides per apartment, spread over the year
  await store.transaction((tx) => {
    tx.executeWithParams('DELETE FROM apartment_nightly_rates');
    for (const id of ids)
      for (let k = 0; k < OVERRIDES; k++)
        tx.executeWithParams(
          'INSERT INTO apartment_nightly_rates (apartment_id, date, price, min_nights) VALUES (?, ?, ?, ?)',
          [id, addDaysIso(today, Math.floor((k * DAYS) / OVERRIDES)), 100 + k, k % 4 === 0 ? 4 : null],
        );
  });
  let reads = 0;
  const read = store.getNightlyRates.bind(store);
  store.getNightlyRates = (...args) => {
    reads++;
    return read(...args);
  };
  const to = addDaysIso(today, DAYS);
  const rules: number[] = [];
  let count = 0;
  for (const id of ids) {
    const t = performance.now();
    count += (await studio.computeStayRules(id, today, to)).length;
    rules.push(performance.now() - t);
  }
  line(
    `computeStayRules, ${DAYS} days x ${APARTMENTS} apartments with ${OVERRIDES} overrides each (${count} rules, ${(reads / APARTMENTS).toFixed(0)} rate read per call): ${summary(rules)}; peak rss ${peak()} MB`,
  );
});
