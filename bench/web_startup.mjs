/* global window */
// Cold start of the web application in Chromium to the first rendered layout, with an empty
// project and with a 50 MB project, and the cost of one periodic save of the 50 MB project.
// Figures only; nothing is asserted. Alone: bash bench/web_startup.sh (BENCH_RUNS=1 for a quick look).
import { CHROMIUM, DIST, FLAGS, serve } from '../tests/e2e/browser.mjs';
import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const MB = 1024 * 1024;
const RUNS = Number(process.env.BENCH_RUNS ?? 3);

function profileBrowser(profile) {
  return chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width: 1280, height: 800 },
  });
}

async function heapOf(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  await cdp.detach();
  return { used: get('JSHeapUsedSize'), total: get('JSHeapTotalSize') };
}

/** Makes the project in a profile of its own: empty, or padded to about `sizeMb`. */
async function prepare(url, profile, sizeMb) {
  const context = await profileBrowser(profile);
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  if (sizeMb > 0) {
    await page.evaluate(async (mb) => {
      const store = window.projectManager.getStore();
      const chunk = 'x'.repeat(1024 * 1024);
      await store.transaction((tx) => {
        for (let i = 0; i < mb; i++) {
          tx.executeWithParams(
            'INSERT INTO media_assets (id, filename, mime_type, size, data_base64, created_at) VALUES (?, ?, ?, ?, ?, ?)',
            [`bench_${i}`, `f${i}.bin`, 'application/octet-stream', chunk.length, chunk + i, Date.now()],
          );
        }
      });
      await window.projectManager.saveProject();
    }, sizeMb);
  }
  const bytes = await page.evaluate(async () => (await window.projectManager.getStore().export()).byteLength);
  await context.close();
  return bytes;
}

async function coldStart(url, profile) {
  const context = await profileBrowser(profile);
  const page = context.pages()[0] ?? (await context.newPage());
  const t0 = Date.now();
  await page.goto(url);
  await page.locator('aside a[aria-current="page"]').waitFor({ timeout: 120000 });
  const ms = Date.now() - t0;
  const heap = await heapOf(page);
  return { ms, heap, context, page };
}

const fmt = (n) => `${(n / MB).toFixed(1)} MB`;

// The module the boot page runs first: everything in it is fetched, compiled and run before
// the first page can answer.
const entry = /<script type="module"[^>]* src="\.\/([^"]+)"/.exec(
  readFileSync(join(DIST, 'index.html'), 'utf8'),
)?.[1];
if (entry) {
  const code = readFileSync(join(DIST, entry));
  console.log(
    `entry chunk ${entry}: ${(code.length / 1024).toFixed(0)} kB (${(gzipSync(code).length / 1024).toFixed(0)} kB gzip)`,
  );
}

const server = await serve();
try {
  for (const sizeMb of [0, 50]) {
    const profile = mkdtempSync(join(tmpdir(), 'varnelo-bench-'));
    try {
      const bytes = await prepare(server.url, profile, sizeMb);
      const times = [];
      let last;
      for (let i = 0; i < RUNS; i++) {
        const run = await coldStart(server.url, profile);
        times.push(run.ms);
        if (i < RUNS - 1) await run.context.close();
        else last = run;
      }
      times.sort((a, b) => a - b);
      console.log(
        `cold start, ${sizeMb ? `${fmt(bytes)} project` : `empty project (${fmt(bytes)})`}: ` +
          `median ${times[Math.floor(times.length / 2)]} ms (min ${times[0]}, max ${times.at(-1)}, ${RUNS} runs); ` +
          `JS heap used ${fmt(last.heap.used)} of ${fmt(last.heap.total)}`,
      );
      if (sizeMb) {
        const saves = await last.page.evaluate(async (n) => {
          const out = [];
          for (let i = 0; i < n; i++) {
            const t = performance.now();
            await window.projectManager.saveProject();
            out.push(performance.now() - t);
          }
          return out;
        }, RUNS);
        saves.sort((a, b) => a - b);
        console.log(
          `periodic save, ${fmt(bytes)} project (export + IndexedDB commit): median ${saves[Math.floor(saves.length / 2)].toFixed(0)} ms ` +
            `(min ${saves[0].toFixed(0)}, max ${saves.at(-1).toFixed(0)})`,
        );
      }
      await last.context.close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  await server.close();
}
