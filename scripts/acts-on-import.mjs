// The app's modules that act when they are imported (register methods, start the engine, load
// the stylesheet, ...), as paths from the repository root. The build treats every other module
// under web/ as acting only through what it exports, so a module the entry reaches for nothing
// stays out of the entry chunk (vite.config.ts); ESLint allows a bare `import './x'` only in these
// files and only of these files (eslint.config.js), so a module that acts on import is named here.
export const ACTS_ON_IMPORT = [
  'web/main.tsx',
  'web/engine-first.ts',
  'web/open-first.ts',
  'web/shell/index.ts',
  'web/shell/useProject.ts',
  'web/store/index.ts',
  'web/store/settings.ts',
  'web/project/index.ts',
  'web/website/builder/BuilderPage.tsx',
];
