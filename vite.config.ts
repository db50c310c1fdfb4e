/// <reference types="vitest/config" />
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { availableParallelism } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig, transformWithOxc, type Plugin } from 'vite';
import { ACTS_ON_IMPORT } from './scripts/acts-on-import.mjs';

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

// The OCR engine's files, served by the app itself so a scan never reaches outside the
// device: the worker script (tesseract.js), the WebAssembly core (tesseract.js-core) and
// Debian's Spanish and English language data. They are fetched uncompressed (`gzip: false`).
const TESSDATA_DIR = process.env.VARNELO_TESSDATA_DIR || '/usr/share/tesseract-ocr/5/tessdata';
const OCR_FILES: Record<string, { path: () => string; type: string }> = {
  'worker.min.js': {
    path: () => require.resolve('tesseract.js/dist/worker.min.js'),
    type: 'text/javascript',
  },
  'tesseract-core.wasm.js': {
    path: () => require.resolve('tesseract.js-core/tesseract-core.wasm.js'),
    type: 'text/javascript',
  },
  'spa.traineddata': { path: () => join(TESSDATA_DIR, 'spa.traineddata'), type: 'application/octet-stream' },
  'eng.traineddata': { path: () => join(TESSDATA_DIR, 'eng.traineddata'), type: 'application/octet-stream' },
};

function ocrFiles(): Plugin {
  const read = (name: string) => {
    const file = OCR_FILES[name]!.path();
    if (!existsSync(file)) {
      const lang = /^(spa|eng)\./.exec(name)?.[1];
      throw new Error(
        lang
          ? `Missing ${file}: install the Debian package tesseract-ocr-${lang} or set VARNELO_TESSDATA_DIR`
          : `Missing ${file}: run npm ci`,
      );
    }
    return readFileSync(file);
  };
  return {
    name: 'varnelo-ocr-files',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = /^\/tesseract\/([^/?#]+)/.exec(req.url ?? '')?.[1];
        const entry = name ? OCR_FILES[name] : undefined;
        if (!name || !entry) return next();
        res.setHeader('Content-Type', entry.type);
        res.end(read(name));
      });
    },
    generateBundle() {
      for (const name of Object.keys(OCR_FILES)) {
        this.emitFile({ type: 'asset', fileName: `tesseract/${name}`, source: read(name) });
      }
    },
  };
}

// The running version, as the store declares it (read as text so the config stays plain).
const APP_VERSION = /APP_VERSION = '([^']+)'/.exec(
  readFileSync(new URL('./web/store/version.ts', import.meta.url), 'utf8'),
)?.[1];
if (!APP_VERSION) throw new Error('APP_VERSION not found in web/store/version.ts');

// One time stamp per build: the version badge, the start screen and /version.json agree.
const BUILD_DATE = new Date().toISOString();

// The boot page's error overlay must exist before any module runs, so it is inlined as a
// classic script from its TypeScript source (web/shell/overlay.ts). It can import nothing:
// the keys its reset forgets (the library's active project) are read here by their names
// in the project room's browser keys.
const BROWSER_KEYS = readFileSync(new URL('./web/project/browser-keys.ts', import.meta.url), 'utf8');
function browserKey(name: string): string {
  const key = new RegExp(`\\b${name}: '([^']+)'`).exec(BROWSER_KEYS)?.[1];
  if (!key) throw new Error(`${name} not found in web/project/browser-keys.ts`);
  return key;
}
const OVERLAY_RESET_KEYS = [browserKey('activeProjectId'), browserKey('activeProjectMode')];

function bootOverlay(): Plugin {
  const source = join(dirname(new URL(import.meta.url).pathname), 'web/shell/overlay.ts');
  return {
    name: 'varnelo-boot-overlay',
    async transformIndexHtml(html) {
      const { code } = await transformWithOxc(readFileSync(source, 'utf8'), 'overlay.ts', {
        lang: 'ts',
        target: 'es2020',
      });
      const body = code.replace(/^export function /m, 'function ').replace(/^\s*\/\*[\s\S]*?\*\/\s*/, '');
      const script = `<script>\n(function(){\n${body}\ninstallFatalOverlay(window, ${JSON.stringify(OVERLAY_RESET_KEYS)});\n})();\n</script>`;
      if (!html.includes('<!-- boot-overlay -->'))
        throw new Error('index.html lacks the boot-overlay marker');
      return html.replace('<!-- boot-overlay -->', () => script);
    },
  };
}

// /version.json, written at build time (and answered by the dev server).
function versionRecord(): Plugin {
  const record = () => JSON.stringify({ version: APP_VERSION, build_date: BUILD_DATE }, null, 2) + '\n';
  return {
    name: 'varnelo-version-record',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (!/^\/version\.json(\?|$)/.test(req.url ?? '')) return next();
        res.setHeader('Content-Type', 'application/json');
        res.setHeader('Cache-Control', 'no-cache');
        res.end(record());
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'version.json', source: record() });
    },
  };
}

// The standalone channel-manager viewer (apps/) is served and shipped as plain files, never
// bundled: it lives outside the application.
const APPS_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
};

function standaloneApps(): Plugin {
  const root = join(dirname(new URL(import.meta.url).pathname), 'apps');
  const files = (dir = root, prefix = ''): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory()
        ? files(join(dir, e.name), `${prefix}${e.name}/`)
        : e.name.includes('.test.')
          ? []
          : [`${prefix}${e.name}`],
    );
  return {
    name: 'varnelo-standalone-apps',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/apps\/([^?#]+)/.exec(req.url ?? '');
        const name = match ? decodeURIComponent(match[1]) : '';
        if (!name || !files().includes(name)) return next();
        res.setHeader('Content-Type', APPS_TYPES[extname(name)] ?? 'application/octet-stream');
        res.setHeader('Cache-Control', 'no-cache');
        res.end(readFileSync(join(root, name)));
      });
    },
    generateBundle() {
      for (const name of files()) {
        this.emitFile({ type: 'asset', fileName: `apps/${name}`, source: readFileSync(join(root, name)) });
      }
    },
  };
}

// The static public site runtime ships beside the app as plain files, never bundled: an
// exported site is that folder with its webspec.json.
const SITE_RUNTIME_TYPES: Record<string, string> = {
  ...APPS_TYPES,
  '.woff2': 'font/woff2',
  '': 'text/plain; charset=utf-8',
};

function siteRuntime(): Plugin {
  const root = join(dirname(new URL(import.meta.url).pathname), 'site-runtime');
  const files = (dir = root, prefix = ''): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory() ? files(join(dir, e.name), `${prefix}${e.name}/`) : [`${prefix}${e.name}`],
    );
  return {
    name: 'varnelo-site-runtime',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/site-runtime\/([^?#]+)/.exec(req.url ?? '');
        const name = match ? decodeURIComponent(match[1]) : '';
        if (!name || !files().includes(name)) return next();
        res.setHeader('Content-Type', SITE_RUNTIME_TYPES[extname(name)] ?? 'application/octet-stream');
        res.setHeader('Cache-Control', 'no-cache');
        res.end(readFileSync(join(root, name)));
      });
    },
    generateBundle() {
      for (const name of files()) {
        this.emitFile({
          type: 'asset',
          fileName: `site-runtime/${name}`,
          source: readFileSync(join(root, name)),
        });
      }
    },
  };
}

// The Linux desktop package, when `make package` has built it, is served beside the app
// at the start screen's download link (the package folder is the build folder unless told).
function desktopPackage(): Plugin {
  const name = `varnelo_${APP_VERSION}_amd64.deb`;
  const root = dirname(new URL(import.meta.url).pathname);
  const file = join(resolve(root, process.env.VARNELO_PACKAGE_DIR ?? 'build'), name);
  return {
    name: 'varnelo-desktop-package',
    apply: 'build',
    generateBundle() {
      if (!existsSync(file)) return;
      this.emitFile({
        type: 'asset',
        fileName: `downloads/varnelo/linux/${name}`,
        source: readFileSync(file),
      });
    },
  };
}

// In the tests each file starts from fresh modules, and the icon set's entry loads every one
// of its thousands of icons, about a second a file: there an import of named icons takes each
// from its own module (the same component), and the build keeps its own tree-shaking.
function iconsByModule(): Plugin {
  const iconsDir = join(dirname(require.resolve('lucide-react/package.json')), 'dist/esm');
  const fileOf = new Map<string, string>();
  const entry = readFileSync(join(iconsDir, 'lucide-react.mjs'), 'utf8');
  for (const [, names, file] of entry.matchAll(/export \{([^}]*)\} from '\.\/icons\/([\w-]+)\.mjs'/g)) {
    for (const [, name] of names.matchAll(/default as (\w+)/g)) fileOf.set(name, file);
  }
  const statement = /\b(import|export)\s*\{([^}]*)\}\s*from\s*["']lucide-react["'];?/g;
  return {
    name: 'varnelo-icons-by-module',
    transform(code, id) {
      if (id.includes('/node_modules/') || !code.includes('lucide-react')) return null;
      let changed = false;
      const out = code.replace(statement, (whole, kind: string, list: string) => {
        const specs = list
          .split(',')
          .map((s) => s.trim())
          .filter(Boolean)
          .map((s) => /^(\w+)(?:\s+as\s+(\w+))?$/.exec(s));
        if (specs.some((m) => !m || !fileOf.has(m[1]))) return whole;
        changed = true;
        return (
          specs
            .map((m) => {
              const from = `'lucide-react/icons/${fileOf.get(m![1])}'`;
              const local = m![2] ?? m![1];
              return kind === 'import'
                ? `import ${local} from ${from};`
                : `export { default as ${local} } from ${from};`;
            })
            .join(' ') + '\n'.repeat(whole.split('\n').length - 1)
        );
      });
      return changed ? { code: out, map: null } : null;
    },
  };
}

export default defineConfig({
  base: './',
  define: {
    __BUILD_DATE__: JSON.stringify(BUILD_DATE),
  },
  plugins: [
    react(),
    tailwindcss(),
    sqliteEngine(),
    ocrFiles(),
    bootOverlay(),
    versionRecord(),
    standaloneApps(),
    siteRuntime(),
    desktopPackage(),
    ...(process.env.VITEST ? [iconsByModule()] : []),
  ],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    rollupOptions: {
      // The app's own modules act only through what they export, so whatever the entry does not
      // reach stays in the chunks of the pages that use it. The few that act on import are named.
      treeshake: {
        moduleSideEffects: [
          ...ACTS_ON_IMPORT.map((file) => ({
            test: new RegExp(`/${file.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}$`),
            sideEffects: true,
          })),
          { test: /\/web\/.*\.tsx?$/, sideEffects: false },
        ],
      },
    },
  },
  test: {
    include: ['web/**/*.test.{ts,tsx}', 'site-runtime/**/*.test.{ts,tsx}', 'apps/**/*.test.{ts,tsx}'],
    environment: 'node',
    setupFiles: ['web/test-setup.ts'],
    // the site export packs the runtime's stylesheets as text
    css: { include: [/site-runtime\//] },
    // Tests wait on state; the time-outs only stop a hung test. On a machine loaded several
    // times over its cores a test that opens real projects can take minutes.
    testTimeout: 240_000,
    hookTimeout: 240_000,
    // a file for every core but one, and never one alone: a file waiting on a real server
    // would leave the other core of a 2-core machine idle
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
