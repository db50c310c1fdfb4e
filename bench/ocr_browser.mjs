/* global window, document */
// A cold document scan in Chromium on the OCR test page (the app's scan module and the built
// /tesseract/ files): time, and the peak memory of the browser's processes sampled meanwhile.
import { launch } from '../tests/e2e/browser.mjs';
import { browserPss } from './browser-memory.mjs';
import { ZONES, ocrPageServer, zonePicture } from '../tests/e2e/ocr-page/serve.mjs';

const server = await ocrPageServer();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.title === 'ready');
  const picture = zonePicture(ZONES.dni, '1600x1000');
  const idle = browserPss();
  let peak = idle;
  const sampler = setInterval(() => (peak = Math.max(peak, browserPss())), 100);
  const t = performance.now();
  const { result } = await page.evaluate((p) => window.ocrTest.scan(p), picture);
  const ms = performance.now() - t;
  clearInterval(sampler);
  console.log(
    `ocr Chromium scan 1,600 × 1,000 (worker, core and language data loaded): ${ms.toFixed(0)} ms, peak memory of the browser's processes (PSS) ${(peak / 1024).toFixed(0)} MB (${(idle / 1024).toFixed(0)} MB before), number ${result.documento ? 'read' : 'NOT read'}`,
  );
} finally {
  await browser.close();
  await server.close();
}
