/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig, type Plugin } from 'vite';

const require = createRequire(import.meta.url);
const sqlJsDist = dirname(require.resolve('sql.js/dist/sql-wasm.js'));

// The SQLite engine (loader script + compiled module) is served from /vendor/sqljs/ as
// plain files, straight from node_modules: nothing big is committed, and the boot page can
// load the loader as a classic script before the app module runs.
const SQLITE_FILES: Record<string, string> = {
  'sql-wasm.js': 'text/javascript',
  'sql-wasm.wasm': 'application/wasm',
};

function sqliteEngine(): Plugin {
  return {
    name: 'varnelo-sqlite-engine',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/vendor\/sqljs\/([^/?#]+)/.exec(req.url ?? '');
        const name = match?.[1];
        const type = name ? SQLITE_FILES[name] : undefined;
        if (!name || !type) return next();
        res.setHeader('Content-Type', type);
        res.end(readFileSync(join(sqlJsDist, name)));
      });
    },
    generateBundle() {
      for (const name of Object.keys(SQLITE_FILES)) {
        this.emitFile({
          type: 'asset',
          fileName: `vendor/sqljs/${name}`,
          source: readFileSync(join(sqlJsDist, name)),
        });
      }
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react(), tailwindcss(), sqliteEngine()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    include: ['web/**/*.test.{ts,tsx}', 'site-runtime/**/*.test.{ts,tsx}', 'apps/**/*.test.{ts,tsx}'],
    environment: 'node',
    setupFiles: ['web/test-setup.ts'],
  },
});
