import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ACTS_ON_IMPORT } from './scripts/acts-on-import.mjs';

// Each folder under web/ is a room, reached from outside only through its entry (index.ts).
// Rooms stand on floors and import only rooms on a lower floor:
//   0  host (the page-side host client), store, dialog (the modal dialog piece)
//   1  sync, accounting, pricing, guests, comms, website (the store families register from the
//      app entry; website reads bookings and apartments through the store's methods)
//   2  project (homes, saves, start screens, backups), channels (hosts the pricing studio),
//      marketing (its sends go through comms),
//      settings, housekeeping (its pages list apartments), reservations
//   3  shell (the frame: layout, pages, rescue)
// The app entry (web/main.tsx) and the test set-up stand above every room. Tests may reach
// their own room's inner files, and another room's test kit (test-helpers.ts); so may the
// benchmark runs (bench/*.bench-run.ts).
const FLOORS = {
  host: 0,
  store: 0,
  dialog: 0,
  sync: 1,
  accounting: 1,
  pricing: 1,
  guests: 1,
  comms: 1,
  website: 1,
  project: 2,
  channels: 2,
  reservations: 2,
  settings: 2,
  marketing: 2,
  housekeeping: 2,
  shell: 3,
};
const WEB = path.join(path.dirname(fileURLToPath(import.meta.url)), 'web');
const ENTRY = /^(index(\.tsx?)?)?$/;
const TEST_KIT = /^test-helpers(\.ts)?$/;
const TEST_FILE = /(^|[.-])(test|bench-run)[.-]/;

/** The room a path lies in and the rest of the path inside it; null outside any room. */
function roomOf(file) {
  const rel = path.relative(WEB, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  const [room, ...rest] = rel.split(path.sep);
  if (rest.length) return { room, inner: rest.join('/') };
  // a bare room folder means its entry; a file beside the rooms (web/main.tsx) is in none
  return fs.statSync(file, { throwIfNoEntry: false })?.isDirectory() ? { room, inner: '' } : null;
}

const roomImports = {
  meta: {
    type: 'problem',
    messages: {
      inner: "'{{spec}}' reaches inside the {{room}} room: import its entry ('{{entry}}').",
      upward: 'The {{from}} room (floor {{fromFloor}}) must not import the {{room}} room (floor {{floor}}).',
      unplaced: 'The {{room}} room has no floor: add it to FLOORS in eslint.config.js.',
    },
    schema: [],
  },
  create(context) {
    const source = roomOf(context.filename);
    const isTest = TEST_FILE.test(path.basename(context.filename));
    function check(node) {
      if (!node || node.type !== 'Literal' || typeof node.value !== 'string') return;
      const spec = node.value;
      if (!spec.startsWith('.')) return;
      const target = roomOf(path.resolve(path.dirname(context.filename), spec));
      if (!target || target.room === source?.room) return;
      const { room } = target;
      if (!ENTRY.test(target.inner) && !(isTest && TEST_KIT.test(target.inner))) {
        let entry = path
          .relative(path.dirname(context.filename), path.join(WEB, room))
          .split(path.sep)
          .join('/');
        if (!entry.startsWith('.')) entry = `./${entry}`;
        context.report({ node, messageId: 'inner', data: { spec, room, entry } });
        return;
      }
      if (!source) return;
      for (const r of [source.room, room]) {
        if (!(r in FLOORS)) return context.report({ node, messageId: 'unplaced', data: { room: r } });
      }
      if (FLOORS[room] >= FLOORS[source.room]) {
        const data = { from: source.room, fromFloor: FLOORS[source.room], room, floor: FLOORS[room] };
        context.report({ node, messageId: 'upward', data });
      }
    }
    const isMock = (callee) =>
      callee.type === 'MemberExpression' &&
      callee.object.type === 'Identifier' &&
      callee.object.name === 'vi' &&
      ['mock', 'doMock', 'importActual'].includes(callee.property.name);
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
      CallExpression: (node) => isMock(node.callee) && check(node.arguments[0]),
    };
  },
};

// A bare `import './x'` runs a module for what it does, which the build keeps only for the
// modules named in scripts/acts-on-import.mjs: such an import is allowed there, and of them.
const ROOT = path.dirname(WEB);
const ACTING = new Set(ACTS_ON_IMPORT.map((file) => path.join(ROOT, file)));
const notBundled = (name) => TEST_FILE.test(name) || TEST_KIT.test(name) || name === 'test-setup.ts';

function moduleFile(from, spec) {
  const base = path.resolve(path.dirname(from), spec);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, path.join(base, 'index.ts')];
  return candidates.find((file) => fs.statSync(file, { throwIfNoEntry: false })?.isFile()) ?? base;
}

const actsOnImport = {
  meta: {
    type: 'problem',
    messages: {
      bare: "'{{spec}}' is imported for what it does: add '{{file}}' to scripts/acts-on-import.mjs, or import a name.",
    },
    schema: [],
  },
  create(context) {
    const from = context.filename;
    if (!from.startsWith(WEB + path.sep) || notBundled(path.basename(from))) return {};
    const rel = (file) => path.relative(ROOT, file).split(path.sep).join('/');
    return {
      ImportDeclaration(node) {
        if (node.specifiers.length || node.importKind === 'type') return;
        const spec = String(node.source.value);
        if (!ACTING.has(from)) {
          context.report({ node, messageId: 'bare', data: { spec, file: rel(from) } });
          return;
        }
        if (!spec.startsWith('.') || /\.css$/.test(spec)) return;
        const target = moduleFile(from, spec);
        if (!ACTING.has(target))
          context.report({ node, messageId: 'bare', data: { spec, file: rel(target) } });
      },
    };
  },
};

export default tseslint.config(
  // Page scripts the window tests fill in (@NAME@ placeholders) before they run.
  {
    ignores: [
      'dist/',
      'build/',
      'node_modules/',
      'public/',
      'coverage/',
      'tests/desktop*/window/',
      'tests/webdav/window/',
      'bench/window/',
      'tests/desktop/unit/bundle/',
    ],
  },
  {
    // The fixture page served by the test host.
    files: ['tests/desktop/fixture/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // The static public site runtime: classic browser scripts, no modules.
    files: ['site-runtime/**/*.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser } },
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{js,mjs,ts,tsx}'],
    plugins: { varnelo: { rules: { 'room-imports': roomImports, 'acts-on-import': actsOnImport } } },
    rules: { 'varnelo/room-imports': 'error', 'varnelo/acts-on-import': 'error' },
  },
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['*.{js,mjs,ts}', 'scripts/**/*.mjs', 'bench/**/*.{ts,mjs}', 'tests/**/*.{ts,mjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
);
