// The OCR test page built apart from the app and served beside the built /tesseract/ files,
// and the zone pictures it reads (shared with the scan bench).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { startServer } from '../../../scripts/serve-dist.mjs';
import { DIST, ROOT } from '../browser.mjs';

export const ZONES = {
  dni: ['IDESPBAA000589599999999R<<<<<<', '8001014F3106028ESP<<<<<<<<<<<9', 'ESPANOLA<ESPANOLA<<CARMEN<<<<<'],
  // the French card of 2 × 36, its check digits computed
  french: ['IDFRABERTHIER<<<<<<<<<<<<<<<<<<<<<<<', '8806923102858CORINNE<<<<<<<6512068F6'],
};

/** The zone lines on a tinted card, as a PNG data URL (text inline: Debian refuses @file). */
export function zonePicture(lines, size = '1600x1000') {
  const png = execFileSync('convert', [
    '-background',
    '#c9d3e6',
    '-fill',
    '#2a2f4a',
    '-font',
    'DejaVu-Sans-Mono',
    '-pointsize',
    '36',
    '-gravity',
    'center',
    '-size',
    size,
    `label:${lines.join('\n')}`,
    'png:-',
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

/** Builds the test page into a folder of its own, beside the built /tesseract/ files. */
export async function ocrPageServer() {
  const out = mkdtempSync(join(tmpdir(), 'varnelo-ocr-page-'));
  await build({
    configFile: false,
    root: join(ROOT, 'tests/e2e/ocr-page'),
    base: '/',
    logLevel: 'error',
    build: { outDir: out, emptyOutDir: true, chunkSizeWarningLimit: 10_000 },
  });
  symlinkSync(join(DIST, 'tesseract'), join(out, 'tesseract'));
  const { server, url } = await startServer({ root: out, port: 0 });
  return {
    url,
    close: async () => {
      await new Promise((r) => server.close(() => r()));
      rmSync(out, { recursive: true, force: true });
    },
  };
}
