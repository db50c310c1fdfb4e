// The desktop window has no emoji font: an emoji in the interface draws as an empty box.
// Marks are icons of the icon set instead.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
// ✔ (U+2714) is a text dingbat that the app's own font (DejaVu) draws: it is no emoji here.
const EMOJI = /(?!\u2714)[\p{Extended_Pictographic}\uFE0F]/u;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(tsx?|html|css)$/.test(e.name) && !e.name.includes('test') ? [path] : [];
  });
}

describe('interface text', () => {
  it('holds no emoji', () => {
    const found = [...sources(join(ROOT, 'web')), join(ROOT, 'index.html')].flatMap((file) =>
      readFileSync(file, 'utf8')
        .split('\n')
        .flatMap((line, i) => (EMOJI.test(line) ? [`${relative(ROOT, file)}:${i + 1}: ${line.trim()}`] : [])),
    );
    expect(found).toEqual([]);
  });
});
