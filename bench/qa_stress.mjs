/* global window */
// In headless Chromium, the test bench's stress run (500 events, then the unit's sync) on the
// page's scratch store, beside its 2,000 ms threshold and the same run in Node (printed by the
// store half of this bench). Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median } from './page-timing.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const THRESHOLD_MS = 2_000;

const server = await serve();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(`${server.url}?reset=true`);
  await page.getByRole('heading', { name: 'Bienvenido' }).waitFor();
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('main [data-page]').waitFor();

  const idle = page.getByRole('button', { name: 'Reset Entorno QA' }).and(page.locator(':enabled'));
  const card = (title) =>
    page.locator(`[data-test="${title}"]`).getByRole('button', { name: 'Ejecutar Test' });
  const inserts = [];
  const syncs = [];
  for (let run = 0; run < RUNS; run++) {
    // a fresh page each run: a fresh scratch store
    await page.evaluate(() => (window.location.hash = '/'));
    await page.locator('main [data-page="Dashboard"]').waitFor();
    await page.evaluate(() => (window.location.hash = '/qa'));
    await page.locator('main [data-page="QualityAssurance"]').waitFor();
    await page.getByRole('button', { name: 'Reset Entorno QA' }).click();
    await page.getByText("Entorno limpio. Unidad 'QA Unit 101' lista.").waitFor();
    await card('1. Prioridad Canales').click();
    await idle.waitFor();
    await card('6. Stress Test iOS').click();
    await page.getByText(/Sincronización Total: /).waitFor({ timeout: 120_000 });
    const lines = await page.getByTestId('terminal').locator('[data-line]').allTextContents();
    const figure = (label) => Number(new RegExp(`${label}: ([\\d.]+)ms`).exec(lines.join('\n'))?.[1]);
    inserts.push(figure('Inserción DB'));
    syncs.push(figure('Sincronización Total'));
  }
  const sync = median(syncs);
  console.log(`qa_stress insert of 500 events (median of ${RUNS}): ${median(inserts).toFixed(0)} ms`);
  console.log(
    `qa_stress sync after 500 events (median of ${RUNS}): ${sync.toFixed(0)} ms = ${(sync / THRESHOLD_MS).toFixed(2)} of the ${THRESHOLD_MS} ms threshold`,
  );
} finally {
  await browser.close();
  await server.close();
}
