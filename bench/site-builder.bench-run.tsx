/* Prints figures; asserts nothing about speed. */
import { createElement, Fragment } from 'react';
import { renderToString } from 'react-dom/server';
import { test } from 'vitest';
import { loadBuilderKit } from '../web/website';

const {
  BLOCK_TYPES,
  blockRegistry,
  createBlock,
  freshOverrides,
  generateSiteFromProperty,
  resolveBindings,
  setPresent,
  startHistory,
  updateBlockProp,
} = await loadBuilderKit();
type Kit = Awaited<ReturnType<typeof loadBuilderKit>>;
type BuilderDocument = ReturnType<Kit['createThemeSite']>;
type SiteSnapshot = Parameters<Kit['generateSiteFromProperty']>[0];

const line = (text: string) => process.stdout.write(`site-builder ${text}\n`);
const heapMb = () => (process.memoryUsage().heapUsed / 1048576).toFixed(1);
const kb = (n: number) => (n / 1024).toFixed(0);

function snapshot(media: number): SiteSnapshot {
  const payload = 'A'.repeat(Math.ceil((100 * 1024) / 4) * 4);
  return {
    property: {
      id: 'p',
      name: 'Casa Bench',
      description: 'Junto al mar',
      location: 'Cádiz',
      email: 'a@b.es',
    },
    apartments: Array.from({ length: 12 }, (_, i) => ({ id: `a${i}`, name: `Apartamento ${i}` })),
    media: Array.from({ length: media }, (_, i) => ({
      data_base64: `data:image/jpeg;base64,${payload}`,
      filename: `f${i}.jpg`,
    })),
    settings: {},
  };
}

test('generation with 0, 10 and 100 media of 100 KB', () => {
  for (const n of [0, 10, 100]) {
    const s = snapshot(n);
    const t0 = performance.now();
    const draft = generateSiteFromProperty(s, 'PRO_TOP');
    const doc = resolveBindings(draft, freshOverrides(), s);
    const draftText = JSON.stringify(draft);
    const docText = JSON.stringify(doc);
    const ms = performance.now() - t0;
    line(
      `generate PRO_TOP with ${n} media: ${ms.toFixed(1)} ms, siteDraft ${kb(draftText.length)} KB, document ${kb(docText.length)} KB`,
    );
  }
});

function fiftyBlocks(): BuilderDocument {
  const blocks = Array.from({ length: 50 }, (_, i) =>
    createBlock(BLOCK_TYPES[i % BLOCK_TYPES.length]!, 'Minimal'),
  );
  return { meta: { template: 'Minimal', name: 'Bench', updatedAt: 0 }, blocks };
}

test('1,000 keystrokes into a 50-block document', () => {
  const doc = fiftyBlocks();
  const target = doc.blocks.find((b) => b.type === 'Hero')!.id;
  let history = startHistory(doc);
  globalThis.gc?.();
  const before = process.memoryUsage().heapUsed;
  const t0 = performance.now();
  let text = '';
  for (let i = 0; i < 1000; i++) {
    text += String.fromCharCode(97 + (i % 26));
    history = setPresent(history, updateBlockProp(history.present, target, 'title', text)!);
  }
  const ms = performance.now() - t0;
  globalThis.gc?.();
  line(
    `1000 keystrokes into 50 blocks: ${(ms / 1000).toFixed(3)} ms per keystroke, ` +
      `history ${history.past.length} entries, heap ${(before / 1048576).toFixed(1)} -> ${heapMb()} MB`,
  );
});

test('first canvas render of 50 blocks', () => {
  const doc = fiftyBlocks();
  const t0 = performance.now();
  const html = renderToString(
    createElement(
      Fragment,
      null,
      doc.blocks.map((b) => createElement(Fragment, { key: b.id }, blockRegistry[b.type].render(b))),
    ),
  );
  const ms = performance.now() - t0;
  line(`first render of 50 blocks: ${ms.toFixed(1)} ms, ${kb(html.length)} KB of markup`);
});
