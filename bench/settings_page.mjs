/* global window, document */
// The settings page on an empty project and on a 50 MB one, in Chromium: navigation to the
// first tab, "Guardar Cambios" to the saved row, and "Preparar Backup Completo" to the
// download, each with the JS heap peak; the large project's figures also as ratios of the
// empty one's. Prints figures only.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { mb, probedBrowser, writeLargeProject } from './large-project.mjs';
import { median } from './page-timing.mjs';

const MB = Number(process.env.BENCH_MB ?? 50);
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const work = mkdtempSync(join(tmpdir(), 'vn-bench-settings-'));

/** One measured step: time from `act` until `done`, and the heap peak meanwhile. */
async function step(page, act, done) {
  await page.evaluate(() => (window.__heapPeak = performance.memory?.usedJSHeapSize ?? 0));
  const t = performance.now();
  await act();
  await done();
  const ms = performance.now() - t;
  return { ms, heap: await page.evaluate(() => window.__heapPeak) };
}

async function measure(browser, server, sqlitePath) {
  const { page } = await browser.newPage();
  await page.goto(`${server.url}?reset=true`);
  await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  await page.goto(server.url);
  await page.getByText('Nuevo Proyecto', { exact: true }).click();
  await page.locator('aside').first().waitFor({ timeout: 30_000 });
  if (sqlitePath) {
    await page.goto(`${server.url}#/backup`);
    await page.getByTestId('vault-restore-input').setInputFiles(sqlitePath);
    await page.getByTestId('vault-log').getByText('Restauración completada.').waitFor({ timeout: 300_000 });
    await page.waitForFunction(() => window.location.hash === '#/', null, { timeout: 10_000 });
  }
  const open = [];
  const save = [];
  const backup = [];
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(() => (window.location.hash = '/'));
    await page.locator('main [data-page="Dashboard"]').waitFor();
    open.push(
      await step(
        page,
        () => page.evaluate(() => (window.location.hash = '/settings')),
        () => page.getByPlaceholder('Ej: Alojamientos Costa Serena').waitFor(),
      ),
    );
    const name = `Negocio ${run}`;
    await page.getByPlaceholder('Ej: Alojamientos Costa Serena').fill(name);
    save.push(
      await step(
        page,
        // clicked in the page: a toast at the bottom right may lie over the button a while
        () => page.evaluate(() => document.querySelector('[data-page="Settings"] > button').click()),
        () =>
          page.evaluate(async (n) => {
            const store = window.projectManager.getStore();
            while ((await store.query('SELECT business_name FROM user_settings'))[0]?.business_name !== n)
              await new Promise((r) => setTimeout(r, 2));
          }, name),
      ),
    );
    await page.getByRole('tab', { name: 'Backup', exact: true }).click();
    let download;
    backup.push(
      await step(
        page,
        async () => {
          const next = page.waitForEvent('download', { timeout: 300_000 });
          await page.getByRole('button', { name: /Preparar Backup Completo/ }).click();
          download = await next;
        },
        () => download.path(),
      ),
    );
    await page.getByRole('button', { name: 'Cancelar / Generar otro' }).click();
  }
  const size = await page.evaluate(async () => (await window.projectManager.getStore().export()).length);
  await page.close();
  const pick = (xs) => ({ ms: median(xs.map((x) => x.ms)), heap: Math.max(...xs.map((x) => x.heap)) });
  return { size, open: pick(open), save: pick(save), backup: pick(backup) };
}

const { sqlitePath } = await writeLargeProject(work, MB);
const { server, browser } = await probedBrowser();
try {
  const small = await measure(browser, server, null);
  const large = await measure(browser, server, sqlitePath);
  console.log(`settings page (Chromium, median of ${RUNS}; heap: JS heap peak during the step)`);
  const line = (label, key) =>
    console.log(
      `  ${label.padEnd(34)} empty ${small[key].ms.toFixed(0).padStart(6)} ms ${mb(small[key].heap).padStart(6)} MB` +
        `   ${mb(large.size)} MB ${large[key].ms.toFixed(0).padStart(6)} ms ${mb(large[key].heap).padStart(6)} MB` +
        `   ratio ${(large[key].ms / small[key].ms).toFixed(1)}x`,
    );
  line('navigation to the first tab', 'open');
  line('Guardar Cambios to the saved row', 'save');
  line('Preparar Backup Completo to download', 'backup');
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
