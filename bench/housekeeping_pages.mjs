/* global window, document */
// The housekeeping pages in Chromium over big lists: the cleaning page on "Histórico" with
// 5,000 tasks and the maintenance list with 5,000 issues, from the click to the last row drawn.
// Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const ROWS = 5000;

const server = await serve();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  await page.evaluate(async (n) => {
    const store = window.projectManager.getStore();
    await store.saveProperty({ id: 'p_bench', name: 'Casa' });
    for (let a = 0; a < 30; a++)
      await store.saveApartment({ id: `a${a}`, property_id: 'p_bench', name: `Apto ${a}` });
    await store.transaction((tx) => {
      for (let i = 0; i < n; i++) {
        const day = new Date(Date.UTC(2022, 0, 1 + (i % 1500))).toISOString().slice(0, 10);
        tx.executeWithParams(
          'INSERT INTO cleaning_tasks (id, apartment_id, due_date, status, notes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1)',
          [
            `t${i}`,
            `a${i % 30}`,
            day,
            i % 3 ? 'DONE' : 'PENDING',
            i % 7 ? null : 'URGENTE: Entrada hoy mismo',
          ],
        );
        tx.executeWithParams(
          'INSERT INTO maintenance_issues (id, apartment_id, title, priority, status, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?, ?)',
          [
            `i${i}`,
            `a${i % 30}`,
            `Incidencia ${i}`,
            ['LOW', 'MEDIUM', 'HIGH', 'CRITICAL'][i % 4],
            i % 5 ? 'OPEN' : 'IN_PROGRESS',
            i,
            'Administrador',
          ],
        );
      }
    });
  }, ROWS);

  const timed = async (hash, action, selector) => {
    const runs = [];
    for (let r = 0; r < RUNS; r++) {
      await page.evaluate(() => (window.location.hash = '/'));
      await page.locator('main [data-page="Dashboard"]').waitFor();
      await page.evaluate((h) => (window.location.hash = h), hash);
      const t0 = Date.now();
      await action();
      await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [selector, ROWS], {
        timeout: 120000,
        polling: 20,
      });
      runs.push(Date.now() - t0);
    }
    return runs;
  };

  const cleaning = await timed(
    '/cleaning',
    async () => {
      await page.getByRole('button', { name: 'Histórico' }).click();
    },
    '[data-testid="cleaning-card"]',
  );
  console.log(
    `cleaning page, "Histórico" with ${ROWS} tasks: median ${median(cleaning)} ms (runs ${cleaning.join(', ')})`,
  );
  const maintenance = await timed('/maintenance', async () => {}, '[data-testid="issue-row"]');
  console.log(
    `maintenance list, "Pendientes" with ${ROWS} issues: median ${median(maintenance)} ms (runs ${maintenance.join(', ')})`,
  );
} finally {
  await browser.close();
  await server.close();
}
