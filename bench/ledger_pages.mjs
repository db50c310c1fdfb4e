/* global window, document, requestAnimationFrame */
// The ledger page in Chromium: from the route to the filled table with 1,000, 10,000 and
// 50,000 movements, each without and with 200 receipts of 2 MB; at 50,000, one search
// keystroke, the switch to the whole history and the tab "Gráficos"; one receipt scan of a
// 1,600 × 1,000 photo. Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';

const SIZES = (process.env.BENCH_LEDGER_SIZES ?? '1000,10000,50000').split(',').map(Number);
const RECEIPTS = 200;
const RECEIPT_BYTES = 2 * 1024 * 1024;

const server = await serve();
const mb = (n) => (n / 1048576).toFixed(0);

/** A page of a new browser profile (so no earlier case's data or memory stays) on a new project. */
async function freshProject() {
  const browser = await launch();
  const { page } = await browser.newPage();
  page.setDefaultTimeout(300000);
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  return { browser, page };
}

/** N movements over 20 apartments: half this month, half over the three years before. */
const seed = (page, n, receipts, receiptBytes) =>
  page.evaluate(
    async ([n, receipts, receiptBytes]) => {
      const store = window.projectManager.getStore();
      await store.saveProperty({ id: 'p_bench', name: 'Casa' });
      for (let a = 0; a < 20; a++)
        await store.saveApartment({ id: `a${a}`, property_id: 'p_bench', name: `Apto ${a}` });
      // one photo's text, shared by every receipt row (each row still stores its own copy)
      const photo = 'data:image/png;base64,' + 'A'.repeat(Math.ceil((receiptBytes * 4) / 3));
      const now = new Date();
      const pad = (x) => String(x).padStart(2, '0');
      await store.transaction((tx) => {
        for (let i = 0; i < n; i++) {
          const d =
            i % 2
              ? new Date(now.getFullYear(), now.getMonth(), 1 + (i % 27))
              : new Date(now.getFullYear() - 1 - (i % 3), i % 12, 1 + (i % 27));
          const date = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
          tx.executeWithParams(
            `INSERT INTO accounting_movements (id, date, type, concept, category, apartment_id, reservation_id,
               amount_gross, amount_net, payment_method, accounting_bucket, receipt_blob, created_at, updated_at)
             VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)`,
            [
              `m${i}`,
              date,
              i % 4 ? 'income' : 'expense',
              i % 4 ? `Reserva ${i}` : `Gasto ${i % 50}`,
              i % 4 ? 'Reserva' : 'Limpieza',
              `a${i % 20}`,
              i % 3 ? `r${Math.floor(i / 3)}` : null,
              50 + (i % 400),
              50 + (i % 400),
              i % 5 ? 'Transferencia' : 'Efectivo',
              i % 5 ? 'A' : 'B',
              i < receipts ? photo : null,
            ],
          );
        }
      });
    },
    [n, receipts, receiptBytes],
  );

const heap = (page) => page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);

/** Runs `act` in the page and waits for the next frame after it. */
const framed = (page, act) =>
  page.evaluate(async (body) => {
    const t0 = performance.now();
    new Function(body)();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, act);

try {
  for (const n of SIZES) {
    for (const receipts of [0, RECEIPTS]) {
      const { browser, page } = await freshProject();
      await seed(page, n, Math.min(receipts, n), RECEIPT_BYTES);
      // the project's save of the new rows is not the page's work
      await page.evaluate(() => window.projectManager.saveProject());
      const t0 = Date.now();
      await page.evaluate(() => (window.location.hash = '/accounting'));
      await page.locator('[data-ledger-table] tbody tr[data-index]').first().waitFor({ timeout: 300000 });
      const route = Date.now() - t0;
      console.log(
        `ledger page, ${n} movements, ${Math.min(receipts, n)} receipts of 2 MB: route to filled table ${route} ms, JS heap ${mb(await heap(page))} MB`,
      );
      if (n === Math.max(...SIZES) && receipts === 0) {
        const setSearch = `const el = document.querySelector('input[type="search"]');
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, 'r');
          el.dispatchEvent(new Event('input', { bubbles: true }));`;
        const keystroke = await framed(page, setSearch);
        await framed(
          page,
          `const el = document.querySelector('input[type="search"]');
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '');
           el.dispatchEvent(new Event('input', { bubbles: true }));`,
        );
        const history = await framed(
          page,
          `const el = document.querySelector('select[aria-label="Periodo"]');
           Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, 'HISTORICAL');
           el.dispatchEvent(new Event('change', { bubbles: true }));`,
        );
        const rows = await page.locator('[data-ledger-table] tbody tr[data-index]').count();
        const charts = await framed(
          page,
          `[...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === 'Gráficos').click();`,
        );
        console.log(
          `ledger page, ${n} movements: search keystroke ${keystroke.toFixed(0)} ms; "TODO EL HISTÓRICO" ${history.toFixed(0)} ms (${rows} rows drawn); tab "Gráficos" ${charts.toFixed(0)} ms; JS heap ${mb(await heap(page))} MB`,
        );
      }
      await browser.close();
    }
  }

  // One receipt scan of a 1,600 × 1,000 photo through the page's scan tab.
  const { browser, page } = await freshProject();
  await page.evaluate(() => (window.location.hash = '/accounting'));
  await page.getByRole('tab', { name: 'Escanear Gasto' }).click();
  const png = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 1600;
    c.height = 1000;
    const g = c.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = '#000';
    g.font = '64px monospace';
    ['FERRETERIA SOL', 'FECHA 07/03/2025', 'PINTURA 12,50', 'BROCHA 3.20', 'TOTAL 15,70'].forEach((t, i) =>
      g.fillText(t, 80, 140 + i * 150),
    );
    return c.toDataURL('image/png').split(',')[1];
  });
  const before = await heap(page);
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  const t0 = Date.now();
  await page
    .getByLabel('Foto del ticket')
    .setInputFiles({ name: 'r.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  let peak = before;
  for (;;) {
    peak = Math.max(peak, await heap(page));
    if ((await page.locator('[data-scanning]').count()) === 0) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const took = Date.now() - t0;
  const concept = await page.getByLabel('Concepto').inputValue();
  console.log(
    concept
      ? `receipt scan, 1600 x 1000 photo: ${took} ms, peak JS heap ${mb(peak)} MB (page ${mb(before)} MB before)`
      : `receipt scan, 1600 x 1000 photo: the reader did not run (${errors.find((e) => e.includes('scan')) ?? 'no OCR in this build'})`,
  );
  await browser.close();
} finally {
  await server.close();
}
