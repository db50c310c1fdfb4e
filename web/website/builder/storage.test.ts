import { describe, expect, it } from 'vitest';
import { generateSiteFromProperty } from './generator';
import { createThemeSite } from './model';
import { parseDocument, parseSiteDraft, parseSiteOverrides } from './storage';

const snap = { property: { id: 'p', name: 'Casa' }, apartments: [], media: [] };

describe('stored documents', () => {
  it.each([
    ['not JSON', '{"meta":'],
    ['no blocks', '{"meta":{"template":"Minimal"},"blocks":[]}'],
    ['only unknown blocks', '{"blocks":[{"id":"x","type":"Script","props":{},"style":{}}]}'],
    ['a list', '[1,2]'],
    ['nothing', null],
  ])('%s reads as absent', (_, text) => expect(parseDocument(text)).toBeNull());

  it('keeps a document as saved, and leaves out blocks of unknown type', () => {
    const doc = createThemeSite('Luxury', 5);
    expect(parseDocument(JSON.stringify(doc))).toEqual(doc);
    const mixed = {
      ...doc,
      blocks: [{ id: 'z', type: 'Evil', props: {}, style: {} }, ...doc.blocks.slice(0, 2)],
    };
    expect(parseDocument(JSON.stringify(mixed))!.blocks.map((b) => b.type)).toEqual(['Header', 'Hero']);
  });

  it('drops prototype members and non-text styles', () => {
    const text =
      '{"meta":{"template":"Minimal","name":"x","updatedAt":1},"blocks":[{"id":"a","type":"Hero","props":{"__proto__":{"polluted":1},"title":"T"},"style":{"background":{"x":1},"text":"text-white"},"styleOverrides":{"mobile":{"padding":"py-2"},"__proto__":{"a":1}}}]}';
    const doc = parseDocument(text)!;
    const hero = doc.blocks[0]!;
    expect(Object.getPrototypeOf(hero.props)).toBe(Object.prototype);
    expect(hero.props).toEqual({ title: 'T' });
    expect(hero.style).toEqual({ text: 'text-white' });
    expect(hero.styleOverrides).toEqual({ mobile: { padding: 'py-2' } });
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('stored site draft and overrides', () => {
  it('reads a generated draft back whole', () => {
    const draft = generateSiteFromProperty(snap, 'PRO', 7);
    expect(parseSiteDraft(JSON.stringify(draft))).toEqual(draft);
  });

  it('refuses unknown sources and prototype paths', () => {
    const draft = generateSiteFromProperty(snap, 'BASIC', 7);
    const stored = {
      ...draft,
      bindings: {
        ...draft.bindings,
        'hero-1.props.title': 'settings.smtp_password',
        'hero-1.__proto__.x': 'property.name',
        'hero-1.props.eyebrow': 'property.location',
      },
    };
    const read = parseSiteDraft(JSON.stringify(stored))!;
    expect(read.bindings).toEqual({
      'hero-1.props.subtitle': 'property.description',
      'contact-1.props.email': 'property.email',
      'contact-1.props.phone': 'property.phone',
      'hero-1.props.eyebrow': 'property.location',
    });
    expect(parseSiteDraft(JSON.stringify({ ...draft, templateLevel: 'MEGA' }))).toBeNull();
  });

  it('overrides: a broken record is a fresh one, prototype paths are left out', () => {
    expect(parseSiteOverrides('nope')).toEqual({
      touchedFields: [],
      overridesByPath: {},
      hiddenEntities: [],
      ordering: {},
    });
    const read = parseSiteOverrides(
      JSON.stringify({
        touchedFields: ['a.b'],
        overridesByPath: { 'hero-1.props.title': 'T', 'x.constructor.prototype.y': 1 },
      }),
    );
    expect(read).toEqual({
      touchedFields: ['a.b'],
      overridesByPath: { 'hero-1.props.title': 'T' },
      hiddenEntities: [],
      ordering: {},
    });
  });
});
