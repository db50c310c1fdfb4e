import { describe, expect, it } from 'vitest';
import { redo, setPresent, startHistory, undo } from './history';
import { createThemeSite, type BuilderDocument } from './model';
import {
  addBlock,
  deleteBlock,
  duplicateBlock,
  moveBlock,
  updateBlockProp,
  updateBlockProps,
  updateBlockStyle,
} from './operations';

describe('history', () => {
  it('undo and redo at either end change nothing', () => {
    const h = startHistory('a');
    expect(undo(h)).toBe(h);
    expect(redo(h)).toBe(h);
  });

  it('walks back and forth, and a change after undo empties the future', () => {
    let h = setPresent(setPresent(startHistory('a'), 'b'), 'c');
    h = undo(undo(h));
    expect(h).toEqual({ past: [], present: 'a', future: ['b', 'c'] });
    h = redo(h);
    expect(h).toEqual({ past: ['a'], present: 'b', future: ['c'] });
    h = setPresent(h, 'x');
    expect(h).toEqual({ past: ['a', 'b'], present: 'x', future: [] });
  });
});

const three = (): BuilderDocument => {
  const doc = createThemeSite('Minimal', 1);
  return { ...doc, blocks: doc.blocks.slice(0, 3) };
};
const ids = (doc: BuilderDocument) => doc.blocks.map((b) => b.id);

describe('operations', () => {
  it.each([
    ['no selection', () => null, 3],
    ['the last selected', (d: BuilderDocument) => d.blocks[2]!.id, 3],
    ['an id not found', () => 'gone', 3],
    ['the first selected', (d: BuilderDocument) => d.blocks[0]!.id, 1],
  ])('add with %s', (_, pick, at) => {
    const doc = three();
    const edit = addBlock(doc, 'FAQ', pick(doc), 5)!;
    expect(edit.doc.blocks).toHaveLength(4);
    expect(edit.doc.blocks[at]!.type).toBe('FAQ');
    expect(edit.selectedId).toBe(edit.doc.blocks[at]!.id);
    expect(edit.doc.meta.updatedAt).toBe(5);
    // unchanged blocks are the same objects
    expect(edit.doc.blocks.filter((b) => doc.blocks.includes(b))).toHaveLength(3);
  });

  it.each(['Nope', 'text/plain', '', '__proto__', 'toString'])('adding "%s" adds nothing', (type) =>
    expect(addBlock(three(), type, null)).toBeNull(),
  );

  it('a new block takes the document theme', () => {
    const doc = createThemeSite('Luxury');
    expect(addBlock(doc, 'CTA', null)!.doc.blocks.at(-1)!.style.background).toBe('bg-neutral-950');
  });

  it('deleting the first of three selects the last', () => {
    const doc = three();
    const edit = deleteBlock(doc, doc.blocks[0]!.id)!;
    expect(ids(edit.doc)).toEqual(ids(doc).slice(1));
    expect(edit.selectedId).toBe(doc.blocks[2]!.id);
    const one = { ...doc, blocks: doc.blocks.slice(0, 1) };
    expect(deleteBlock(one, doc.blocks[0]!.id)!.selectedId).toBeNull();
    expect(deleteBlock(doc, null)).toBeNull();
  });

  it.each([
    [0, -1, null],
    [2, 1, null],
    [0, 1, [1, 0, 2]],
    [2, -1, [0, 2, 1]],
  ])('moving block %i by %i', (at, step, order) => {
    const doc = three();
    const edit = moveBlock(doc, doc.blocks[at]!.id, step);
    if (order === null) expect(edit).toBeNull();
    else expect(ids(edit!.doc)).toEqual(order.map((i) => doc.blocks[i]!.id));
  });

  it('duplicates a deep copy right after, with a new id', () => {
    const doc = three();
    const edit = duplicateBlock(doc, doc.blocks[1]!.id)!;
    const copy = edit.doc.blocks[2]!;
    expect(copy.id).not.toBe(doc.blocks[1]!.id);
    expect(edit.selectedId).toBe(copy.id);
    expect(copy.props).toEqual(doc.blocks[1]!.props);
    expect(copy.props).not.toBe(doc.blocks[1]!.props);
    expect(duplicateBlock(doc, null)).toBeNull();
  });

  it('prop and style edits touch one block', () => {
    const doc = three();
    const id = doc.blocks[1]!.id;
    const a = updateBlockProp(doc, id, 'title', 'Hola', 9)!;
    expect(a.blocks[1]!.props.title).toBe('Hola');
    expect(a.blocks[0]).toBe(doc.blocks[0]);
    expect(doc.blocks[1]!.props.title).not.toBe('Hola');
    const b = updateBlockProps(a, id, { items: [] })!;
    expect(b.blocks[1]!.props).toMatchObject({ title: 'Hola', items: [] });
    const c = updateBlockStyle(b, id, { align: 'center' })!;
    expect(c.blocks[1]!.style).toMatchObject({ align: 'center', background: 'bg-white' });
    expect(c.blocks[1]!.styleOverrides).toBeUndefined();
    expect(updateBlockStyle(c, null, { align: 'right' })).toBeNull();
  });
});
