import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { renderZone, ZONES } from './ocr-fixtures.test-support';
import { configureOcrFiles, scanDocument, setOcrEngine, type OcrEngine, type OcrWorker } from './ocrParser';

const DEBIAN_TESSDATA = '/usr/share/tesseract-ocr/5/tessdata';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('with a fake engine', () => {
  function fakeEngine(recognize: OcrWorker['recognize']) {
    const terminate = vi.fn(async () => undefined);
    const calls: unknown[][] = [];
    const engine: OcrEngine = {
      createWorker: async (...args) => {
        calls.push(args);
        const options = args[2] as { logger: (m: unknown) => void };
        return {
          recognize: async (image) => {
            for (const m of [
              { status: 'loading language traineddata', progress: 0.5 },
              { status: 'recognizing text', progress: 0.25 },
              { status: 'recognizing text', progress: 1 },
            ])
              options.logger(m);
            return recognize(image);
          },
          terminate,
        };
      },
    };
    return { engine, terminate, calls };
  }

  it('one worker of the app files per scan, ended after a success; only recognition progress passes', async () => {
    const fake = fakeEngine(async () => ({ data: { text: ZONES.passport.join('\n') } }));
    setOcrEngine(async () => fake.engine);
    configureOcrFiles({
      workerPath: '/tesseract/worker.min.js',
      corePath: '/tesseract/tesseract-core.wasm.js',
      langPath: '/tesseract',
    });
    const progress: number[] = [];
    const result = await scanDocument('data:image/png;base64,AAAA', (p) => progress.push(p));
    expect(result).toMatchObject({ apellidos: 'ERIKSSON', documento: 'L898902C3' });
    expect(progress).toEqual([0.25, 1]);
    expect(fake.terminate).toHaveBeenCalledTimes(1);
    expect(fake.calls).toHaveLength(1);
    expect(fake.calls[0]!.slice(0, 2)).toEqual(['spa+eng', 1]);
    expect(fake.calls[0]![2]).toMatchObject({
      workerPath: '/tesseract/worker.min.js',
      corePath: '/tesseract/tesseract-core.wasm.js',
      langPath: '/tesseract',
      gzip: false,
      cacheMethod: 'none',
    });
  });

  it('a failed recognition ends the worker and rejects, logging the error but no text', async () => {
    const fake = fakeEngine(async () => {
      throw new Error('recognition failed');
    });
    setOcrEngine(async () => fake.engine);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(scanDocument(new Uint8Array([1]), () => {})).rejects.toThrow('recognition failed');
    expect(fake.terminate).toHaveBeenCalledTimes(1);
    expect(log.mock.calls.flat().join(' ')).toBe('[OCR] Document scan failed: recognition failed');
  });

  it('a language file the engine reports only to its error handler rejects and ends the page worker', async () => {
    const ended = vi.fn();
    vi.stubGlobal(
      'Worker',
      class {
        terminate = ended;
      },
    );
    vi.spyOn(console, 'error').mockImplementation(() => {});
    setOcrEngine(async () => ({
      // as the engine does: the worker is made at once, the failure goes to the handler and
      // the creation never settles
      createWorker: (_langs, _oem, options) => {
        new Worker('/tesseract/worker.min.js');
        setTimeout(() =>
          (options.errorHandler as (e: unknown) => void)('Network error while fetching spa.traineddata'),
        );
        return new Promise<OcrWorker>(() => {});
      },
    }));
    await expect(scanDocument(new Uint8Array([1]), () => {})).rejects.toThrow(/spa\.traineddata/);
    expect(ended).toHaveBeenCalledTimes(1);
  }, 10_000);
});

describe('with the real engine and Debian language data', () => {
  let files: Record<keyof typeof ZONES, string>;
  beforeAll(async () => {
    setOcrEngine(async () => {
      const mod = (await import('tesseract.js')) as unknown as OcrEngine & { default?: OcrEngine };
      return typeof mod.createWorker === 'function' ? mod : mod.default!;
    });
    const dir = mkdtempSync(join(tmpdir(), 'varnelo-ocr-'));
    files = {
      dni: renderZone(ZONES.dni, '1600x1000', mkdtempSync(join(dir, 'dni-'))),
      passport: renderZone(ZONES.passport, '1600x1000', mkdtempSync(join(dir, 'p-'))),
    };
    // ImageMagick and the engine's first load can be slow on a loaded machine.
  }, 120_000);

  it.each([
    [
      'Spanish card',
      'dni',
      {
        documento: '99999999R',
        nombre: 'CARMEN',
        apellidos: 'ESPANOLA ESPANOLA',
        fecha_nacimiento: '1980-01-01',
        fecha_caducidad: '2031-06-02',
        tipo_documento: 'DNI',
        nacionalidad: 'ESP',
      },
    ],
    [
      'passport',
      'passport',
      {
        documento: 'L898902C3',
        nombre: 'ANNA MARIA',
        apellidos: 'ERIKSSON',
        fecha_nacimiento: '1974-08-12',
        fecha_caducidad: '2012-04-15',
        tipo_documento: 'PASAPORTE',
      },
    ],
  ] as const)('reads a %s', async (_name, key, expected) => {
    configureOcrFiles({ langPath: DEBIAN_TESSDATA });
    const progress: number[] = [];
    const result = await scanDocument(readFileSync(files[key]), (p) => progress.push(p));
    expect(result).toMatchObject(expected);
    // every check digit of the clean zone verifies: nothing is left for review
    expect(result.revisar).toBeUndefined();
    expect(progress.at(-1)).toBe(1);
  });

  it('an empty language folder rejects', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    configureOcrFiles({ langPath: mkdtempSync(join(tmpdir(), 'varnelo-no-lang-')) });
    await expect(scanDocument(readFileSync(files.dni), () => {})).rejects.toThrow(/traineddata/);
  });
});
