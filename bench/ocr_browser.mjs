/* global window, document */
// A cold document scan in Chromium on the OCR test page (the app's scan module and the built
// /tesseract/ files): time, and the peak memory of the browser's processes sampled meanwhile.
import { readdirSync, readFileSync } from 'node:fs';
import { launch } from '../tests/e2e/browser.mjs';
import { ZONES, ocrPageServer, zonePicture } from '../tests/e2e/ocr-page/serve.mjs';

const pids = () => readdirSync('/proc').filter((p) => /^\d+$/.test(p));
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return ''; // the process ended meanwhile
  }
};

/** Proportional memory (kB, shared pages split) of the browser this process started and its children. */
function rssOf() {
  const parent = new Map();
  for (const pid of pids()) {
    const stat = read(`/proc/${pid}/stat`);
    parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  const self = String(process.pid);
  const inTree = (pid) => {
    for (let p = parent.get(pid); p && p !== '0'; p = parent.get(p)) if (p === self) return true;
    return false;
  };
  let total = 0;
  for (const pid of parent.keys()) {
    if (!inTree(pid)) continue;
    const rss = /^Pss:\s+(\d+)/m.exec(read(`/proc/${pid}/smaps_rollup`));
    total += rss ? Number(rss[1]) : 0;
  }
  return total;
}

const server = await ocrPageServer();
const browser = await launch();
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.title === 'ready');
  const picture = zonePicture(ZONES.dni, '1600x1000');
  const idle = rssOf();
  let peak = idle;
  const sampler = setInterval(() => (peak = Math.max(peak, rssOf())), 100);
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
