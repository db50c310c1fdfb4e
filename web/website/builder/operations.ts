// The edits of the builder, each a new document from the old one (unchanged blocks are
// reused) and the block to select after it; null when the edit changes nothing.
import {
  createBlock,
  isBlockType,
  newBlockId,
  type BlockStyle,
  type BuilderBlock,
  type BuilderDocument,
  type Props,
} from './model';

export interface Edit {
  doc: BuilderDocument;
  selectedId: string | null;
}

const withBlocks = (doc: BuilderDocument, blocks: BuilderBlock[], now: number): BuilderDocument => ({
  meta: { ...doc.meta, updatedAt: now },
  blocks,
});

const indexOf = (doc: BuilderDocument, id: string | null) =>
  id === null ? -1 : doc.blocks.findIndex((b) => b.id === id);

function insertAfter(doc: BuilderDocument, block: BuilderBlock, afterId: string | null, now: number): Edit {
  const at = indexOf(doc, afterId);
  const blocks = [...doc.blocks];
  if (at < 0) blocks.push(block);
  else blocks.splice(at + 1, 0, block);
  return { doc: withBlocks(doc, blocks, now), selectedId: block.id };
}

/** A new block of the type in the document's theme, after the selected block (else at the end). */
export function addBlock(
  doc: BuilderDocument,
  type: string,
  selectedId: string | null,
  now = Date.now(),
): Edit | null {
  // only the registry's types: anything else would be a block nothing can draw
  if (!isBlockType(type)) return null;
  return insertAfter(doc, createBlock(type, doc.meta.template), selectedId, now);
}

export function duplicateBlock(
  doc: BuilderDocument,
  selectedId: string | null,
  now = Date.now(),
): Edit | null {
  const at = indexOf(doc, selectedId);
  if (at < 0) return null;
  const copy = { ...structuredClone(doc.blocks[at]!), id: newBlockId() };
  return insertAfter(doc, copy, selectedId, now);
}

/** Removes the selected block; the last block left becomes selected. */
export function deleteBlock(doc: BuilderDocument, selectedId: string | null, now = Date.now()): Edit | null {
  const at = indexOf(doc, selectedId);
  if (at < 0) return null;
  const blocks = doc.blocks.filter((_, i) => i !== at);
  return { doc: withBlocks(doc, blocks, now), selectedId: blocks.at(-1)?.id ?? null };
}

export function moveBlock(
  doc: BuilderDocument,
  selectedId: string | null,
  step: number,
  now = Date.now(),
): Edit | null {
  const at = indexOf(doc, selectedId);
  if (at < 0) return null;
  const to = Math.min(doc.blocks.length - 1, Math.max(0, at + step));
  if (to === at) return null;
  const blocks = [...doc.blocks];
  const [block] = blocks.splice(at, 1);
  blocks.splice(to, 0, block!);
  return { doc: withBlocks(doc, blocks, now), selectedId };
}

function replaceBlock(
  doc: BuilderDocument,
  id: string | null,
  change: (b: BuilderBlock) => BuilderBlock,
  now: number,
): BuilderDocument | null {
  const at = indexOf(doc, id);
  if (at < 0) return null;
  const blocks = [...doc.blocks];
  blocks[at] = change(doc.blocks[at]!);
  return withBlocks(doc, blocks, now);
}

export function updateBlockProp(
  doc: BuilderDocument,
  blockId: string,
  key: string,
  value: string,
  now = Date.now(),
): BuilderDocument | null {
  return replaceBlock(doc, blockId, (b) => ({ ...b, props: { ...b.props, [key]: value } }), now);
}

export function updateBlockProps(
  doc: BuilderDocument,
  selectedId: string | null,
  props: Props,
  now = Date.now(),
): BuilderDocument | null {
  return replaceBlock(doc, selectedId, (b) => ({ ...b, props: { ...b.props, ...props } }), now);
}

export function updateBlockStyle(
  doc: BuilderDocument,
  selectedId: string | null,
  style: BlockStyle,
  now = Date.now(),
): BuilderDocument | null {
  return replaceBlock(doc, selectedId, (b) => ({ ...b, style: { ...b.style, ...style } }), now);
}
