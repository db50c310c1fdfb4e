import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import initSqlJs from 'sql.js';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserLoader } from './engine';

const wasm = readFileSync(createRequire(import.meta.url).resolve('sql.js/dist/sql-wasm.wasm'));
type Page = { initSqlJs?: unknown; varneloSqliteModule?: Promise<WebAssembly.Module> };
const page = globalThis as Page;

afterEach(() => {
  delete page.initSqlJs;
  delete page.varneloSqliteModule;
  vi.unstubAllGlobals();
});

describe('the engine in a page', () => {
  // The loader script's own fetch of the module stands in for Node's read of the file.
  const loaderScript = () => {
    const init = vi.fn((config: Record<string, unknown>) =>
      initSqlJs(config.instantiateWasm ? config : { ...config, locateFile: undefined }),
    );
    page.initSqlJs = init;
    return init;
  };
  const works = async () => {
    const db = new (await browserLoader()).Database();
    expect(db.exec('SELECT 6 * 7')[0].values).toEqual([[42]]);
    db.close();
  };

  it('takes the module the boot page compiled ahead', async () => {
    vi.stubGlobal('document', { baseURI: 'http://127.0.0.1/' });
    const init = loaderScript();
    page.varneloSqliteModule = WebAssembly.compile(wasm);
    await works();
    expect(init.mock.calls[0][0]).toHaveProperty('instantiateWasm');
  });

  it.each([
    ['failed', () => Promise.reject(new TypeError('Incorrect response MIME type'))],
    ['never began', undefined],
  ])('fetches the module itself when the compile ahead %s', async (_, ahead) => {
    vi.stubGlobal('document', { baseURI: 'http://127.0.0.1/' });
    const init = loaderScript();
    page.varneloSqliteModule = ahead?.();
    page.varneloSqliteModule?.catch(() => undefined);
    await works();
    expect(init.mock.calls[0][0]).not.toHaveProperty('instantiateWasm');
    expect((init.mock.calls[0][0].locateFile as (f: string) => string)('sql-wasm.wasm')).toBe(
      'http://127.0.0.1/vendor/sqljs/sql-wasm.wasm',
    );
  });
});
