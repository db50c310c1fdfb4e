import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createBlock,
  createThemeSite,
  deviceWidth,
  effectiveStyle,
  maxWidthClass,
  newBlockId,
  themeStyle,
} from './model';
import { filterLibrary } from './registry';

afterEach(() => vi.restoreAllMocks());

describe('themes', () => {
  it('a Rustic site has twelve blocks in rustic colours and its own hero', () => {
    const doc = createThemeSite('Rustic');
    expect(doc.blocks.map((b) => b.type)).toEqual([
      'Header',
      'Hero',
      'Features',
      'Gallery',
      'ApartmentsGrid',
      'Testimonials',
      'Pricing',
      'FAQ',
      'Location',
      'CTA',
      'ContactForm',
      'Footer',
    ]);
    for (const b of doc.blocks)
      expect(b.style).toMatchObject({
        background: 'bg-amber-50',
        text: 'text-amber-950',
        border: 'border border-amber-200',
        shadow: 'shadow-md',
        rounded: 'rounded-2xl',
      });
    expect(doc.blocks[1]!.props.title).toBe('Un refugio con encanto');
    expect(doc.meta).toMatchObject({ template: 'Rustic', name: 'Website (Rustic)' });
  });

  it('an unknown theme gets Minimal styles, no adjustments, and keeps its name', () => {
    const doc = createThemeSite('Neón');
    const minimal = createThemeSite('Minimal');
    expect(doc.meta.template).toBe('Neón');
    expect(doc.blocks.map((b) => [b.style, b.props])).toEqual(minimal.blocks.map((b) => [b.style, b.props]));
    expect(themeStyle('constructor')).toEqual(themeStyle('Minimal'));
    expect(createThemeSite('toString').blocks[1]!.props.title).toBe('Tu escapada perfecta empieza aquí');
  });

  it.each([
    ['Luxury', 'bg-neutral-950', 'shadow-xl', 'Estancias premium con experiencia cinco estrellas'],
    ['Conversion', 'bg-white', 'shadow-lg', 'Reserva en 2 minutos'],
  ])('%s adjusts its hero', (theme, background, shadow, title) => {
    const hero = createThemeSite(theme).blocks[1]!;
    expect(hero.style).toMatchObject({ background, shadow });
    expect(hero.props.title).toBe(title);
  });

  it('new blocks get deep copies of the defaults', () => {
    const a = createBlock('Features', 'Minimal');
    (a.props.items as { title: string }[])[0]!.title = 'changed';
    expect((createBlock('Features', 'Minimal').props.items as { title: string }[])[0]!.title).toBe(
      'Check-in fácil',
    );
  });
});

describe('ids', () => {
  it('two ids of the same millisecond share the time part and differ in the random part', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_780_000_000_000);
    const [a, b] = [newBlockId(), newBlockId()];
    const time = (1_780_000_000_000).toString(36);
    expect(a.split('_')[0]).toBe(time);
    expect(b.split('_')[0]).toBe(time);
    expect(a).not.toBe(b);
    expect(a).toMatch(/^[0-9a-z]+_[0-9a-z]{1,7}$/);
  });
});

describe('devices and widths', () => {
  it.each([
    ['mobile', 390],
    ['tablet', 820],
    ['desktop', 1200],
    ['watch', 1200],
  ])('%s is %i px', (device, width) => expect(deviceWidth(device)).toBe(width));

  const block = {
    style: { padding: 'py-12 px-6', background: 'bg-white' },
    styleOverrides: { mobile: { padding: 'py-4 px-2' } },
  };
  it.each([
    ['mobile', { padding: 'py-4 px-2', background: 'bg-white' }],
    ['desktop', { padding: 'py-12 px-6', background: 'bg-white' }],
    ['tablet', { padding: 'py-12 px-6', background: 'bg-white' }],
  ])('effective style on %s', (device, style) => expect(effectiveStyle(block, device)).toEqual(style));

  it.each([
    ['screen', 'max-w-6xl'],
    ['prose', 'max-w-3xl'],
    ['full', 'max-w-none'],
    ['wide', 'max-w-6xl'],
    [undefined, 'max-w-6xl'],
  ])('maxWidth %s gives %s', (value, cls) => expect(maxWidthClass(value)).toBe(cls));
});

describe('library search', () => {
  it.each([
    ['grid', [['Commerce', ['ApartmentsGrid']]]],
    ['HERO', [['Hero', ['Hero']]]],
    ['zzz', []],
  ])('"%s"', (search, expected) =>
    expect(filterLibrary(search).map((c) => [c.id, c.types])).toEqual(expected),
  );
  it('an empty search lists every category', () => expect(filterLibrary('')).toHaveLength(6));
});
