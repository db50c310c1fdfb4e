// Shared set-up of the browser end-to-end tests: the built app served on 127.0.0.1 and
// Debian's chromium driven headless with a fresh profile.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../../scripts/serve-dist.mjs';

export const ROOT = fileURLToPath(new URL('../..', import.meta.url));
export const DIST = process.env.VARNELO_DIST ?? join(ROOT, 'dist');
export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

/** Chromium's flags for a closed network and a fresh headless profile. */
export const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Serves `root` (the built app unless told) on a free port. */
export async function serve(root = DIST) {
  if (!existsSync(join(root, 'index.html'))) throw new Error(`No built app in ${root}: run npm run build`);
  const { server, url } = await startServer({ root, port: 0 });
  return { url, close: () => new Promise((r) => server.close(() => r())) };
}

/** A browser with a fresh profile; `close` also removes the profile. */
export async function launch({ width = 1280, height = 800, locale = 'es-ES' } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'varnelo-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    viewport: { width, height },
    locale,
    timezoneId: 'Europe/Madrid',
  });
  // Every wait is on state; its time-out only stops a hung test, also on a loaded machine.
  context.setDefaultTimeout(120_000);
  return {
    context,
    async newPage() {
      for (const old of context.pages()) await old.close();
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
      page.on('console', (msg) => {
        if (msg.type() === 'error') problems.push(`console: ${msg.text()}`);
      });
      page.on('dialog', (d) => void d.accept());
      return { page, problems };
    },
    async close() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
