import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Zone lines as a document photo would show them, in a monospace font. */
export const ZONES = {
  dni: ['IDESPBAA000589599999999R<<<<<<', '8001014F3106028ESP<<<<<<<<<<<9', 'ESPANOLA<ESPANOLA<<CARMEN<<<<<'],
  passport: ['P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<', 'L898902C36UTO7408122F1204159ZE184226B<<<<<10'],
};

/** Renders the lines (inline: Debian's ImageMagick refuses text from files) to a PNG file. */
export function renderZone(
  lines: readonly string[],
  size = '1600x1000',
  dir = mkdtempSync(join(tmpdir(), 'varnelo-ocr-')),
) {
  const file = join(dir, 'zone.png');
  execFileSync('convert', [
    '-background',
    'white',
    '-fill',
    'black',
    '-font',
    'DejaVu-Sans-Mono',
    '-pointsize',
    '36',
    '-gravity',
    'center',
    '-size',
    size,
    `label:${lines.join('\n')}`,
    file,
  ]);
  return file;
}
