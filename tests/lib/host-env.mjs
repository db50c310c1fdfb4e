// The environment a desktop host runs in under the window tests: a private home and XDG
// folders, the X display, and the WebKit settings the machine needs (set by suite.sh).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const MACHINE_SETTINGS = [
  'WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS',
  'WEBKIT_DISABLE_DMABUF_RENDERER',
  'LIBGL_ALWAYS_SOFTWARE',
];

export function hostEnv(home, extra = {}) {
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_RUNTIME_DIR: fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-run-')),
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
  };
  for (const key of MACHINE_SETTINGS) {
    if (process.env[key] !== undefined) env[key] = process.env[key];
  }
  return { ...env, ...extra };
}
