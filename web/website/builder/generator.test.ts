import { describe, expect, it } from 'vitest';
import {
  STOCK_APARTMENT,
  STOCK_HERO,
  freshOverrides,
  generateSiteFromProperty,
  resolveBindings,
  upgradeTemplateLevel,
  type SiteSnapshot,
  type TemplateLevel,
} from './generator';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

const snapshot = (
  property: Record<string, unknown> = {},
  extra: Partial<SiteSnapshot> = {},
): SiteSnapshot => ({
  property: {
    id: 'prop-1',
    name: 'Casa Azul',
    description: 'Junto al mar',
    location: 'Cádiz',
    email: 'a@b.es',
    phone: '600',
    ...property,
  },
  apartments: [
    { id: 'a1', name: 'Ático', ical_export_token: 'secret-feed-token', is_active: true },
    { id: 'a2', name: 'Bajo', ical_export_token: 'other-token', is_active: false },
  ] as unknown as SiteSnapshot['apartments'],
  media: Array.from({ length: 8 }, (_, i) => ({ id: `m${i}`, data_base64: PNG, filename: `foto-${i}.png` })),
  settings: {
    contact_email: 'reservas@casa.es',
    contact_phone: '900',
    smtp_password: 'x',
  } as unknown as SiteSnapshot['settings'],
  ...extra,
});

const NOW = Date.parse('2026-03-20T10:00:00Z');
const block = (doc: { blocks: { id: string; props: Record<string, unknown> }[] }, id: string) =>
  doc.blocks.find((b) => b.id === id)!;

describe('generateSiteFromProperty', () => {
  it.each([
    ['BASIC', ['header-1', 'hero-1', 'contact-1', 'footer-1']],
    ['STANDARD', ['header-1', 'hero-1', 'apartments-1', 'location-1', 'gallery-1', 'contact-1', 'footer-1']],
    [
      'PRO',
      [
        'header-1',
        'hero-1',
        'apartments-1',
        'location-1',
        'gallery-1',
        'faq-1',
        'cta-1',
        'contact-1',
        'footer-1',
      ],
    ],
    [
      'PRO_TOP',
      [
        'header-1',
        'hero-1',
        'apartments-1',
        'location-1',
        'gallery-1',
        'faq-1',
        'cta-1',
        'social-1',
        'availability-1',
        'contact-1',
        'footer-1',
      ],
    ],
  ])('%s gives its blocks', (level, ids) => {
    const draft = generateSiteFromProperty(snapshot(), level as TemplateLevel, NOW);
    expect(draft.blocks.map((b) => b.id)).toEqual(ids);
    expect(draft).toMatchObject({
      propertyId: 'prop-1',
      templateLevel: level,
      meta: { template: 'Minimal', name: 'Sitio de Casa Azul', updatedAt: NOW },
    });
    for (const b of draft.blocks)
      expect(Object.keys(b.style).sort()).toEqual(expect.arrayContaining(['background', 'padding', 'text']));
  });

  it('the content comes from the snapshot, and lists through their projection', () => {
    const draft = generateSiteFromProperty(snapshot(), 'STANDARD', NOW);
    expect(block(draft, 'hero-1').props).toMatchObject({
      title: 'Casa Azul',
      subtitle: 'Junto al mar',
      backgroundImage: PNG,
      ctaHref: '#apartments',
    });
    const images = block(draft, 'gallery-1').props.images as unknown[];
    expect(images).toHaveLength(6);
    expect(images[0]).toEqual({ url: PNG, caption: 'foto-0.png' });
    expect(block(draft, 'apartments-1').props.apartments).toEqual([
      { id: 'a1', name: 'Ático', description: '', price: 'Desde 100€/noche', image: STOCK_APARTMENT },
      { id: 'a2', name: 'Bajo', description: '', price: 'Desde 100€/noche', image: STOCK_APARTMENT },
    ]);
    expect(block(draft, 'footer-1').props.text).toBe('\u00a9 2026 Casa Azul. Todos los derechos reservados.');
    expect(JSON.stringify(draft)).not.toContain('token');
    expect(draft.bindings).toEqual({
      'hero-1.props.title': 'property.name',
      'hero-1.props.subtitle': 'property.description',
      'apartments-1.props.apartments': 'apartments',
      'location-1.props.address': 'property.location',
      'gallery-1.props.images': 'media',
      'contact-1.props.email': 'property.email',
      'contact-1.props.phone': 'property.phone',
    });
  });

  it('a project without media gets the stock photo and an empty gallery', () => {
    const s = snapshot({}, { media: [] });
    const doc = resolveBindings(generateSiteFromProperty(s, 'STANDARD'), freshOverrides(), s);
    expect(block(doc, 'hero-1').props.backgroundImage).toBe(STOCK_HERO);
    expect(block(doc, 'gallery-1').props.images).toEqual([]);
  });
});

describe('resolveBindings', () => {
  it.each([
    ['NULL', null, 'Disfruta de una estancia inolvidable.'],
    ['missing', undefined, 'Disfruta de una estancia inolvidable.'],
    ['empty', '', ''],
    ['set', 'Vistas al mar', 'Vistas al mar'],
  ])('a %s description', (_, description, subtitle) => {
    const s = snapshot({ description });
    const doc = resolveBindings(generateSiteFromProperty(s, 'BASIC'), freshOverrides(), s);
    expect(block(doc, 'hero-1').props.subtitle).toBe(subtitle);
  });

  it.each([
    [null, null, 'reservas@casa.es', '900'],
    ['', '', 'reservas@casa.es', '900'],
    ['yo@casa.es', '611', 'yo@casa.es', '611'],
  ])('contact with e-mail %s', (email, phone, shownEmail, shownPhone) => {
    const s = snapshot({ email, phone });
    const doc = resolveBindings(generateSiteFromProperty(s, 'BASIC'), freshOverrides(), s);
    expect(block(doc, 'contact-1').props).toMatchObject({ email: shownEmail, phone: shownPhone });
  });

  it('follows the current data, keeps captions, and never copies the stored rows', () => {
    const draft = generateSiteFromProperty(snapshot(), 'STANDARD');
    const now = snapshot({ name: 'Casa Roja', location: 'Jerez' });
    const doc = resolveBindings(draft, freshOverrides(), now);
    expect(block(doc, 'hero-1').props.title).toBe('Casa Roja');
    expect(block(doc, 'location-1').props.address).toBe('Jerez');
    expect((block(doc, 'gallery-1').props.images as { caption: string }[]).map((i) => i.caption)).toEqual(
      ['0', '1', '2', '3', '4', '5'].map((i) => `foto-${i}.png`),
    );
    expect(JSON.stringify(doc)).not.toContain('token');
    // the draft is not changed
    expect(block(draft, 'hero-1').props.title).toBe('Casa Azul');
  });

  it('touched fields keep their value, and overrides win over bindings', () => {
    const draft = generateSiteFromProperty(snapshot(), 'BASIC');
    block(draft, 'hero-1').props.subtitle = 'Editado';
    const overrides = {
      ...freshOverrides(),
      touchedFields: ['hero-1.props.subtitle'],
      overridesByPath: { 'hero-1.props.title': 'Mi título', 'contact-1.style.align': 'center' },
    };
    const doc = resolveBindings(draft, overrides, snapshot({ name: 'Otro', description: 'Otra' }));
    expect(block(doc, 'hero-1').props).toMatchObject({ title: 'Mi título', subtitle: 'Editado' });
    expect(doc.blocks.find((b) => b.id === 'contact-1')!.style.align).toBe('center');
  });

  it('"hero-1" never takes what is bound to "hero-10"', () => {
    const draft = generateSiteFromProperty(snapshot(), 'BASIC');
    draft.blocks.push({ ...structuredClone(draft.blocks[1]!), id: 'hero-10' });
    draft.bindings['hero-10.props.title'] = 'property.location';
    const overrides = { ...freshOverrides(), overridesByPath: { 'hero-10.props.subtitle': 'solo el diez' } };
    const doc = resolveBindings(draft, overrides, snapshot());
    expect(block(doc, 'hero-1').props).toMatchObject({ title: 'Casa Azul', subtitle: 'Junto al mar' });
    expect(block(doc, 'hero-10').props).toMatchObject({ title: 'Cádiz', subtitle: 'solo el diez' });
  });

  it.each([
    'hero-1.__proto__.polluted',
    'hero-1.props.__proto__.polluted',
    'hero-1.constructor.prototype.polluted',
    'hero-1.props.constructor.prototype.polluted',
  ])('the path %s reaches no prototype', (path) => {
    const draft = generateSiteFromProperty(snapshot(), 'BASIC');
    draft.bindings[path] = 'property.name';
    resolveBindings(draft, { ...freshOverrides(), overridesByPath: { [path]: 'yes' } }, snapshot());
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect((Object.prototype as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each(['settings.smtp_password', 'settings.contact_email', 'property.constructor', 'toString'])(
    'the source %s is not followed',
    (source) => {
      const draft = generateSiteFromProperty(snapshot(), 'BASIC');
      draft.bindings['hero-1.props.title'] = source;
      expect(block(resolveBindings(draft, freshOverrides(), snapshot()), 'hero-1').props.title).toBe(
        'Casa Azul',
      );
    },
  );
});

describe('upgradeTemplateLevel', () => {
  it('BASIC to PRO inserts the missing sections before the footer', () => {
    const draft = generateSiteFromProperty(snapshot(), 'BASIC', 1);
    const up = upgradeTemplateLevel(draft, 'PRO', snapshot(), NOW);
    expect(up.blocks.map((b) => b.type)).toEqual([
      'Header',
      'Hero',
      'ContactForm',
      'ApartmentsGrid',
      'Location',
      'Gallery',
      'FAQ',
      'CTA',
      'Footer',
    ]);
    expect(up.templateLevel).toBe('PRO');
    expect(up.bindings['gallery-1.props.images']).toBe('media');
    expect(up.meta).toMatchObject({ template: 'Minimal', updatedAt: NOW });
  });

  it('PRO_TOP to BASIC keeps all eleven blocks', () => {
    const up = upgradeTemplateLevel(generateSiteFromProperty(snapshot(), 'PRO_TOP'), 'BASIC', snapshot());
    expect(up.blocks).toHaveLength(11);
    expect(up.templateLevel).toBe('BASIC');
  });

  it('the same level adds nothing; a draft without footer gets them appended', () => {
    const draft = generateSiteFromProperty(snapshot(), 'STANDARD');
    expect(upgradeTemplateLevel(draft, 'STANDARD', snapshot()).blocks.map((b) => b.id)).toEqual(
      draft.blocks.map((b) => b.id),
    );
    const noFooter = { ...draft, blocks: draft.blocks.filter((b) => b.type !== 'Footer') };
    expect(
      upgradeTemplateLevel(noFooter, 'PRO', snapshot())
        .blocks.map((b) => b.id)
        .slice(-3),
    ).toEqual(['faq-1', 'cta-1', 'footer-1']);
  });
});
