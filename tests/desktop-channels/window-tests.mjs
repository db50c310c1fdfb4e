// The channel manager in the real desktop window (the app test host over the shipped bundle,
// the host's test hooks answering its dialogs) against the stub worker on 127.0.0.1. Writes
// JUnit XML.
//   node window-tests.mjs <build-dir> <results-xml>
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startChannelWorkerStub } from '../lib/channel-worker-stub.mjs';
import { hostEnv } from '../lib/host-env.mjs';
import { hostReport, scriptArgs } from '../lib/host-script.mjs';
import { windowCases } from '../lib/window-cases.mjs';

const [buildDir, resultsXml] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const host = path.join(buildDir, 'varnelo-app-test-host');

// Runs one page script in a new host process; `vars` fill @NAME@ as JSON. The host runs beside
// the stub, so it is spawned without blocking this process's event loop.
function run(name, home, answers, vars = {}) {
  const part = (file) => fs.readFileSync(file, 'utf8');
  const source = part(path.join(here, 'window', name)).replace('@PRELUDE@', () =>
    part(path.join(here, '..', 'desktop', 'window', 'app-prelude.js')),
  );
  const args = scriptArgs(name, source, answers, vars);
  return new Promise((resolve, reject) => {
    const child = spawn(host, [...args, '--test-timeout', '300'], {
      env: hostEnv(home),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const killer = setTimeout(() => child.kill('SIGKILL'), 120_000);
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('close', (status, signal) => {
      clearTimeout(killer);
      const report = hostReport(stdout);
      if (!report)
        reject(new Error(`no report (status ${status}, signal ${signal})\n${stderr.slice(-1500)}`));
      else if (!report.ok) reject(new Error(`script failed: ${report.error.slice(0, 400)}`));
      else resolve(report.value);
    });
  });
}

const { test, runCases } = windowCases('desktop-channels.window');
const same = (actual, expected, what) => {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
};

const ics = [
  'BEGIN:VCALENDAR',
  'VERSION:2.0',
  'PRODID:-//stub//EN',
  'BEGIN:VEVENT',
  'UID:ana@airbnb.test',
  'DTSTART;VALUE=DATE:20260410',
  'DTEND;VALUE=DATE:20260413',
  'SUMMARY:Ana García (Airbnb)',
  'END:VEVENT',
  'BEGIN:VEVENT',
  'UID:luis@airbnb.test',
  'DTSTART;VALUE=DATE:20260502',
  'DTEND;VALUE=DATE:20260506',
  'SUMMARY:Luis Pardo (Airbnb)',
  'END:VEVENT',
  'END:VCALENDAR',
  '',
].join('\r\n');

test('a feed added from the app origin syncs twice through the worker', async () => {
  const stub = await startChannelWorkerStub();
  try {
    stub.setFeed('casa', ics);
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-channels-'));
    fs.mkdirSync(path.join(home, 'Trabajo'));
    const v = await run('sync-feed.js', home, [path.join(home, 'Trabajo')], {
      WORKER: stub.url,
      FEED: stub.feedUrl('casa'),
    });
    same(v.origin, 'varnelo://localhost', 'the page origin');
    same([v.status, v.badge.startsWith('Sincronizado')], ['OK', true], 'the connection');
    if (!/^Descarga OK \(2 eventos\)/.test(v.logs[0])) throw new Error(`first pull: ${v.logs[0]}`);
    if (!/^Sin cambios/.test(v.logs[1])) throw new Error(`second pull: ${v.logs[1]}`);
    same(
      v.bookings,
      [
        ['Ana García', 'confirmed', '2026-04-10'],
        ['Luis Pardo', 'confirmed', '2026-05-02'],
      ],
      'the bookings',
    );
    const proxied = stub.requests.filter((r) => r.path === '/cm-proxy');
    same(
      proxied.map((r) => [r.method, r.origin]),
      [
        ['GET', 'varnelo://localhost'],
        ['OPTIONS', 'varnelo://localhost'],
        ['GET', 'varnelo://localhost'],
      ],
      'what the worker saw',
    );
  } finally {
    await stub.close();
  }
});

await runCases(resultsXml);
