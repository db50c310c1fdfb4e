/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { SQLiteStore } from '../web/store';
import { builtInTemplates, loadMarketingData, renderEmailHtml } from '../web/marketing';

const line = (text: string) => process.stdout.write(`marketing ${text}\n`);
const peak = () => (process.resourceUsage().maxRSS / 1024).toFixed(0);

async function median(runs: number, fn: () => unknown): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    await fn();
    times.push(performance.now() - t);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)]!;
}

async function openBench(): Promise<SQLiteStore> {
  const store = new SQLiteStore();
  await store.init({ projectId: 'bench' });
  return store;
}

test('guest marketing data over 10,000 travellers and 50,000 bookings', async () => {
  const store = await openBench();
  await store.transaction((tx) => {
    for (let t = 0; t < 10_000; t++) {
      // every fourth guest has a second record under the same address in other letter case
      const guest = t % 4 === 3 ? t - 1 : t;
      const email = t % 10 === 9 ? null : `${t % 4 === 3 ? 'G' : 'g'}uest${guest}@mail.es`;
      tx.executeWithParams(
        'INSERT INTO travelers (id, nombre, email, telefono, fecha_nacimiento, nacionalidad, project_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [`t${t}`, `Huésped ${t}`, email, `+34 600 ${t}`, '1980-05-05', t % 3 ? 'ES' : 'FR', 'bench'],
      );
    }
    const statuses = ['confirmed', 'completed', 'pending', 'cancelled', 'confirmed'];
    for (let b = 0; b < 50_000; b++)
      tx.executeWithParams(
        'INSERT INTO bookings (id, traveler_id, check_in, check_out, status, total_price, project_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [
          `b${b}`,
          `t${b % 10_000}`,
          '2025-01-01',
          `2025-0${1 + (b % 9)}-15`,
          statuses[b % 5],
          100 + (b % 50),
          'bench',
        ],
      );
  });
  const ms = await median(5, () => store.getTravelersMarketingData());
  const tq = await median(5, () =>
    store.query('SELECT * FROM travelers WHERE project_id = ? OR project_id IS NULL', ['bench']),
  );
  const bq = await median(5, () =>
    store.query(
      "SELECT id, traveler_id, status, check_out, total_price FROM bookings WHERE project_id = ? AND status IN ('confirmed', 'completed')",
      ['bench'],
    ),
  );
  line(`  of which the two reads: travellers ${tq.toFixed(1)} ms, bookings ${bq.toFixed(1)} ms`);
  line(
    `getTravelersMarketingData 10,000 travellers / 50,000 bookings: ${ms.toFixed(1)} ms (median of 5), peak RSS ${peak()} MB`,
  );
});

test('page load with 20 campaigns and 100,000 history rows, with and without the history index', async () => {
  const store = await openBench();
  await store.transaction((tx) => {
    for (let c = 0; c < 20; c++)
      tx.executeWithParams(
        "INSERT INTO marketing_campaigns (id, type, name, automation_level, enabled, created_at, project_id) VALUES (?, 'seasonal', ?, 'manual', 1, ?, 'bench')",
        [`c${c}`, `Campaña ${c}`, c],
      );
    for (let l = 0; l < 100_000; l++)
      tx.executeWithParams(
        "INSERT INTO marketing_email_logs (id, campaign_id, to_email, status, created_at, project_id) VALUES (?, ?, ?, 'SENT', ?, ?)",
        [`l${l}`, `c${l % 20}`, `huesped${l}@mail.es`, l, l % 7 ? 'bench' : 'other'],
      );
  });
  const ports = {};
  const quiet = console.log;
  console.log = () => {};
  try {
    const load = () => loadMarketingData(store, ports, () => {});
    const withIndex = await median(5, load);
    const oneCampaign = await median(5, () => store.getMarketingEmailLogs('c3'));
    await store.execute('DROP INDEX idx_marketing_logs_campaign');
    const without = await median(5, load);
    const oneWithout = await median(5, () => store.getMarketingEmailLogs('c3'));
    line(
      `loadMarketingData 20 campaigns / 100,000 logs: ${withIndex.toFixed(1)} ms with the index, ${without.toFixed(1)} ms without (median of 5)`,
    );
    line(
      `getMarketingEmailLogs one campaign (~4,300 rows): ${oneCampaign.toFixed(1)} ms with the index, ${oneWithout.toFixed(1)} ms without`,
    );
  } finally {
    console.log = quiet;
  }
});

test('renderEmailHtml of a 50 KB body', async () => {
  const spec = structuredClone(builtInTemplates()[0].spec);
  const paragraph = 'Hola {{nombre}}, <gracias> por "volver" & hasta pronto.\n';
  spec.body.text = paragraph.repeat(Math.ceil(50_000 / paragraph.length));
  const ms = await median(21, () => renderEmailHtml(spec, { business_name: 'Bench' }, 'Test User'));
  const size = renderEmailHtml(spec, {}, 'Test User').length;
  line(
    `renderEmailHtml ${(spec.body.text.length / 1024).toFixed(0)} KB body -> ${(size / 1024).toFixed(0)} KB: ${ms.toFixed(2)} ms (median of 21)`,
  );
});
