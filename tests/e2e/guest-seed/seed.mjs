// Runs the seed module in Node through Vite, which compiles the app's TypeScript on the fly.
import { createServer } from 'vite';
import { ROOT } from '../browser.mjs';

/** The bytes of a seeded project database (see seed.ts). */
export async function seededProject(options = {}) {
  const vite = await createServer({
    root: ROOT,
    configFile: false,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, watch: null },
    appType: 'custom',
    optimizeDeps: { noDiscovery: true },
  });
  try {
    const { seedProject } = await vite.ssrLoadModule('/tests/e2e/guest-seed/seed.ts');
    return Buffer.from(await seedProject(options));
  } finally {
    await vite.close();
  }
}
