/* Prints figures; asserts nothing about speed. */
import { execFileSync } from 'node:child_process';
import { test } from 'vitest';
import { configureOcrFiles, scanDocument } from '../web/guests';

// A card's zone in a monospace font (text inline: Debian's ImageMagick refuses @file).
const ZONE = [
  'IDESPBAA000589599999999R<<<<<<',
  '8001014F3106028ESP<<<<<<<<<<<9',
  'ESPANOLA<ESPANOLA<<CARMEN<<<<<',
];

const line = (text: string) => process.stdout.write(`ocr ${text}\n`);

test('document scan in Node, cold', async () => {
  configureOcrFiles({ langPath: process.env.VARNELO_TESSDATA_DIR || '/usr/share/tesseract-ocr/5/tessdata' });
  const picture = execFileSync('convert', [
    ...['-background', 'white', '-fill', 'black', '-font', 'DejaVu-Sans-Mono', '-pointsize', '36'],
    ...['-gravity', 'center', '-size', '1600x1000', `label:${ZONE.join('\n')}`, 'png:-'],
  ]);
  const before = process.resourceUsage().maxRSS / 1024;
  const t = performance.now();
  const result = await scanDocument(picture, () => {});
  const ms = performance.now() - t;
  const peak = process.resourceUsage().maxRSS / 1024;
  line(
    `Node scan 1,600 × 1,000 (worker, core and language data loaded): ${ms.toFixed(0)} ms, peak RSS ${peak.toFixed(0)} MB (${before.toFixed(0)} MB before), number ${result.documento ? 'read' : 'NOT read'}`,
  );
});
