/* global window */
// Full backup and restore of a 50 MB project (BENCH_MB) in Chromium through the backup vault,
// beside the host's create_backup for the same database: times, the JS heap's peak, and for the
// restore the page's longest task and the renderer's peak resident memory against the database.
// Prints figures only. Alone: bash bench/web_backup.sh (BENCH_MB=1000 for the 1,000 MiB restore).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  mb,
  peakRss,
  probedBrowser,
  rendererPids,
  resetPeakRss,
  writeLargeProject,
} from './large-project.mjs';

const MB = Number(process.env.BENCH_MB ?? 50);
const work = mkdtempSync(join(tmpdir(), 'vn-bench-backup-'));

const { bytes, sqlitePath } = await writeLargeProject(work, MB);

const { server, browser } = await probedBrowser();
await browser.context.addInitScript(() => {
  window.__tasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__tasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
});
/** The longest task the page ran from page time `from` on (the observer reports each after it). */
const longestSince = async (page, from) => {
  const until = await page.evaluate(() => performance.now());
  await page.waitForFunction((end) => performance.now() > end + 250, until);
  const tasks = await page.evaluate(() => window.__tasks);
  return Math.max(0, ...tasks.filter(([start, d]) => start + d > from).map(([, d]) => d));
};
try {
  const { page } = await browser.newPage();
  await page.goto(server.url);
  await page.getByText('Nuevo Proyecto', { exact: true }).click();
  await page.locator('aside').first().waitFor({ timeout: 30_000 });
  await page.goto(`${server.url}#/backup`);
  const log = page.getByTestId('vault-log');
  page.on('crash', () => console.log('the page crashed'));
  /** Waits for `text` in the vault's log; an error there ends the bench with it. */
  const logged = async (text) => {
    await log
      .getByText(new RegExp(`${text}|ERROR`))
      .first()
      .waitFor({ timeout: 1_800_000 });
    const shown = await log.textContent();
    if (!shown.includes(text)) throw new Error(`the vault reported: ${shown}`);
  };

  let t = performance.now();
  await page.getByTestId('vault-restore-input').setInputFiles(sqlitePath);
  await logged('Restauración completada.');
  const importMs = performance.now() - t;
  await page.waitForFunction(() => window.location.hash === '#/', null, { timeout: 10_000 }); // the vault goes home
  await page.goto(`${server.url}#/backup`);

  await page.evaluate(() => (window.__heapPeak = 0));
  t = performance.now();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 1_800_000 }),
    page.getByText('Descargar Backup').click(),
  ]);
  const zipPath = join(work, download.suggestedFilename());
  await download.saveAs(zipPath);
  const backupMs = performance.now() - t;
  const backupHeap = await page.evaluate(() => window.__heapPeak);
  const zipSize = readFileSync(zipPath).length;

  await page.evaluate(() => (window.__heapPeak = 0));
  const renderers = rendererPids();
  const rssBefore = peakRss(renderers, true);
  resetPeakRss(renderers);
  const restoreFrom = await page.evaluate(() => performance.now());
  t = performance.now();
  await page.getByTestId('vault-restore-input').setInputFiles(zipPath);
  await logged('Restauración completada con éxito.');
  const restoreMs = performance.now() - t;
  const restoreHeap = await page.evaluate(() => window.__heapPeak);
  const restorePeak = peakRss(renderers);
  const restoreLongest = await longestSince(page, restoreFrom);

  // The host's create_backup of the same database.
  const cmd = join(process.env.VARNELO_BUILD_DIR ?? 'build', 'varnelo-cmd');
  const ws = join(work, 'ws');
  execFileSync('mkdir', ['-p', ws]);
  const run = (request) => execFileSync(cmd, [], { input: JSON.stringify(request), maxBuffer: 1 << 30 });
  run({ cmd: 'setup_workspace', args: { path: ws } });
  writeFileSync(join(ws, 'database.sqlite'), bytes);
  const res = execFileSync(
    'sh',
    [
      '-c',
      `printf '%s' '${JSON.stringify({ cmd: 'create_backup', args: { path: ws } })}' | /usr/bin/time -f "%e %M" "${cmd}" 2>&1 >/dev/null | tail -n 1`,
    ],
    {
      encoding: 'utf8',
    },
  );
  const [hostSec, hostRssKb] = res.trim().split(/\s+/).map(Number);

  console.log(`web backup of a ${mb(bytes.length)} MB project (Chromium, through the backup vault)`);
  console.log(`  import .sqlite (checked)   ${(importMs / 1000).toFixed(2)} s`);
  console.log(
    `  full backup ZIP + download ${(backupMs / 1000).toFixed(2)} s   JS heap peak ${mb(backupHeap)} MB   ZIP ${mb(zipSize)} MB`,
  );
  console.log(
    `  restore from the ZIP       ${(restoreMs / 1000).toFixed(2)} s   JS heap peak ${mb(restoreHeap)} MB`,
  );
  console.log(
    `  restore's longest task     ${restoreLongest.toFixed(0)} ms (goal ≤ 200)   renderer peak RSS ${mb(restorePeak)} MB, ${mb(restorePeak - rssBefore)} MB above the ${mb(rssBefore)} MB it held as the restore began: ${((restorePeak - rssBefore) / bytes.length).toFixed(2)}× the database (goal ≤ 1.3)`,
  );
  console.log(
    `  host create_backup         ${hostSec.toFixed(2)} s   peak RSS ${(hostRssKb / 1024).toFixed(1)} MB`,
  );
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
