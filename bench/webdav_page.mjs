/* global window */
// The page's side of WebDAV sync in Chromium: Base64 of database bytes (MB/s, both ways, 16 and
// 128 MB) and an upload and download by the page's WebDAV client, beside curl moving the same file
// through the same proxy to the same lighttpd. Figures only; nothing is asserted.
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'rolldown';
import { startDavStack } from '../tests/webdav/dav-server.mjs';
import { launch, serve } from '../tests/e2e/browser.mjs';

const work = mkdtempSync(join(tmpdir(), 'vn-bench-davpage-'));
const bundle = join(work, 'sync.js');
await build({
  input: new URL('./webdav-page.entry.ts', import.meta.url).pathname,
  output: { file: bundle, format: 'iife' },
  logLevel: 'silent',
});
const server = await serve();
// lighttpd with the CORS set-up the README gives, for the app's origin
const dav = await startDavStack({ cors: { origin: new URL(server.url).origin } });
const browser = await launch();
try {
  const { page } = await browser.newPage();
  // a plain document of the app's origin: the page code runs there, the server answers CORS
  await page.goto(`${server.url}version.json`);
  await page.addScriptTag({ path: bundle });

  console.log('Base64 in Chromium (fastest of 3)');
  console.log(
    `${'MB'.padStart(6)} ${'encode MB/s'.padStart(12)} ${'decode MB/s'.padStart(12)}  engine's own`,
  );
  for (const mb of [16, 128]) {
    const r = await page.evaluate(async (size) => {
      const { bytesToBase64, base64ToBytes } = window.benchSync;
      const bytes = new Uint8Array(size * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      let enc = Infinity;
      let dec = Infinity;
      let text = '';
      for (let k = 0; k < 3; k++) {
        let t = performance.now();
        text = bytesToBase64(bytes);
        enc = Math.min(enc, performance.now() - t);
        t = performance.now();
        base64ToBytes(text);
        dec = Math.min(dec, performance.now() - t);
      }
      return { enc, dec, own: typeof Uint8Array.prototype.toBase64 === 'function' };
    }, mb);
    console.log(
      `${String(mb).padStart(6)} ${(mb / (r.enc / 1000)).toFixed(0).padStart(12)} ${(mb / (r.dec / 1000)).toFixed(0).padStart(12)}  ${r.own ? 'yes' : 'no'}`,
    );
  }

  // The browser driver copies every request body it sees into one string: a 128 MB upload
  // outgrows the longest string Node can hold, so the transfer is timed at 32 MB.
  const MB = Number(process.env.BENCH_TRANSFER_MB ?? 32);
  const file = join(work, 'db.bin');
  writeFileSync(
    file,
    execFileSync('head', ['-c', String(MB * 1024 * 1024), '/dev/urandom'], { maxBuffer: 1 << 30 }),
  );
  // curl runs beside this process's event loop: the proxy it talks to lives here
  const exec = promisify(execFile);
  const curl = async (...args) => {
    let best = Infinity;
    for (let k = 0; k < 3; k++) {
      const t = performance.now();
      await exec('curl', ['-s', '-f', '-u', 'demo:demo', ...args]);
      best = Math.min(best, performance.now() - t);
    }
    return best;
  };
  await exec('curl', ['-s', '-u', 'demo:demo', '-X', 'MKCOL', `${dav.url}/VarneloSync`]);
  const curlUp = await curl('-T', file, `${dav.url}/VarneloSync/curl.bin`);
  const curlDown = await curl('-o', join(work, 'down.bin'), `${dav.url}/VarneloSync/curl.bin`);
  const pageTimes = await page.evaluate(
    async ({ url, size }) => {
      const { WebDavClient } = window.benchSync;
      const client = new WebDavClient({ url, user: 'demo', pass: 'demo' });
      const bytes = new Uint8Array(size * 1024 * 1024);
      for (let i = 0; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      let up = Infinity;
      let down = Infinity;
      for (let k = 0; k < 3; k++) {
        let t = performance.now();
        await client.putFile('/VarneloSync/page.bin', bytes);
        up = Math.min(up, performance.now() - t);
        t = performance.now();
        const back = await client.getFile('/VarneloSync/page.bin');
        down = Math.min(down, performance.now() - t);
        if (back.length !== bytes.length) throw new Error('short download');
      }
      return { up, down };
    },
    { url: dav.url, size: MB },
  );
  console.log(`\n${MB} MB through the proxy (fastest of 3)`);
  console.log(
    `${'way'.padEnd(6)} ${'page (s)'.padStart(9)} ${'curl (s)'.padStart(9)} ${'ratio'.padStart(7)}`,
  );
  for (const [way, p, c] of [
    ['up', pageTimes.up, curlUp],
    ['down', pageTimes.down, curlDown],
  ])
    console.log(
      `${way.padEnd(6)} ${(p / 1000).toFixed(2).padStart(9)} ${(c / 1000).toFixed(2).padStart(9)} ${(p / c).toFixed(2).padStart(7)}`,
    );
} finally {
  await browser.close();
  await server.close();
  await dav.stop();
  rmSync(work, { recursive: true, force: true });
}
