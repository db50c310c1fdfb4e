/* global window, document */
// A cold document scan in Chromium on the OCR test page (the app's scan module and the built
// /tesseract/ files): time, and the peak memory of the browser's processes sampled meanwhile.
import { readdirSync, readFileSync } from 'node:fs';
import { launch } from '../tests/e2e/browser.mjs';
import { ZONES, ocrPageServer, zonePicture } from '../tests/e2e/ocr-page/serve.mjs';

/** Resident memory (kB) of every process started with that profile folder. */
function rssOf(profile) {
  let total = 0;
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(profile)) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      total += rss ? Number(rss[1]) : 0;
    } catch {
      // the process ended meanwhile
    }
  }
  return total;
}

const server = await ocrPageServer();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.title === 'ready');
  const dir = readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .map((p) => {
      try {
        return /--user-data-dir=([^\0]+)/.exec(readFileSync(`/proc/${p}/cmdline`, 'utf8'))?.[1];
      } catch {
        return undefined;
      }
    })
    .find((d) => d && d.includes('varnelo-e2e-'));
  const picture = zonePicture(ZONES.dni, '1600x1000');
  const idle = rssOf(dir);
  let peak = idle;
  const sampler = setInterval(() => (peak = Math.max(peak, rssOf(dir))), 100);
  const t = performance.now();
  const { result } = await page.evaluate((p) => window.ocrTest.scan(p), picture);
  const ms = performance.now() - t;
  clearInterval(sampler);
  console.log(
    `ocr Chromium scan 1,600 × 1,000 (worker, core and language data loaded): ${ms.toFixed(0)} ms, peak RSS of the browser ${(peak / 1024).toFixed(0)} MB (${(idle / 1024).toFixed(0)} MB before), number ${result.documento ? 'read' : 'NOT read'}`,
  );
} finally {
  await browser.close();
  await server.close();
}
