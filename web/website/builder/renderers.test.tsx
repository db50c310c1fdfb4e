// @vitest-environment jsdom
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { generateSiteFromProperty, freshOverrides, resolveBindings } from './generator';
import { BLOCK_TYPES, blockDefaults, themeStyle, type BlockStyle, type BlockType, type Props } from './model';
import { blockRegistry } from './renderers';
import { safeHref, safeImageSrc } from './safe';

const html = (type: BlockType, props: Props, style: BlockStyle = {}) =>
  renderToStaticMarkup(<>{blockRegistry[type].render({ props, style })}</>);

const dom = (markup: string) => {
  const div = document.createElement('div');
  div.innerHTML = markup;
  return div;
};

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const HOSTILE = '<img src=x onerror=alert(1)>';
const BAD_ADDRESSES = [
  'javascript:alert(1)',
  ' JAVASCRIPT:alert(1)',
  'JaVaScRiPt:alert(1)',
  'java\nscript:alert(1)',
  'data:text/html,<script>alert(1)</script>',
  'data:image/svg+xml;base64,PHN2Zz4=',
  '//evil.example/x.png',
  'vbscript:x',
  '../../etc/passwd',
];

describe('renderers', () => {
  it.each(BLOCK_TYPES)('%s renders with empty props and with its defaults', (type) => {
    expect(() => html(type, {})).not.toThrow();
    const markup = html(type, blockDefaults[type], themeStyle('Minimal'));
    expect(markup).toContain('bg-white');
    expect(markup).toContain('max-w-6xl');
  });

  it.each([
    ['Footer', 'footer'],
    ['Header', 'div'],
    ['Hero', 'section'],
    ['SocialProof', 'div'],
  ] as const)('%s is drawn in a %s', (type, tag) =>
    expect(dom(html(type, blockDefaults[type])).firstElementChild!.tagName.toLowerCase()).toBe(tag),
  );

  it('hostile texts come out as text in every type', () => {
    for (const type of BLOCK_TYPES) {
      const props = Object.fromEntries(
        Object.entries(blockDefaults[type]).map(([k, v]) => [k, typeof v === 'string' ? HOSTILE : v]),
      );
      const root = dom(html(type, { ...props, siteName: HOSTILE, text: HOSTILE }));
      expect(root.querySelector('[onerror], script'), type).toBeNull();
      expect(root.querySelectorAll('img[src="x"]').length, type).toBe(0);
    }
    expect(dom(html('Hero', { title: HOSTILE })).querySelector('h1')!.textContent).toBe(HOSTILE);
  });

  it.each(BAD_ADDRESSES)('the address %j never becomes an href or a src', (address) => {
    const markup = [
      html('Hero', { ctaText: 'Ir', ctaHref: address, backgroundImage: address }),
      html('Header', { siteName: 'S', logoUrl: address, links: [{ label: 'L', href: address }] }),
      html('ApartmentsGrid', { apartments: [{ name: 'A', image: address }] }),
      html('ContactForm', { email: address, phone: address }),
    ].join('');
    const root = dom(markup);
    const addresses = [...root.querySelectorAll('[href], [src]')].map(
      (e) => e.getAttribute('href') ?? e.getAttribute('src'),
    );
    for (const a of addresses) expect(a).not.toMatch(/script|^data:text|svg|^\/\/|\.\./i);
    expect(root.textContent).toContain('Ir');
  });

  it('draws the generated props where the registry ones are absent', () => {
    const s = {
      property: { id: 'p', name: 'Casa <b>Sol</b>', email: 'hola@sol.es', phone: '+34 600 1' },
      apartments: [{ id: 'a', name: 'Ático' }],
      media: [{ data_base64: PNG, filename: 'salon.png' }],
    };
    const doc = resolveBindings(generateSiteFromProperty(s, 'PRO_TOP'), freshOverrides(), s);
    const root = dom(
      doc.blocks.map((b) => renderToStaticMarkup(<>{blockRegistry[b.type].render(b)}</>)).join(''),
    );
    expect(root.textContent).toContain('Casa <b>Sol</b>');
    expect(root.querySelector('b')).toBeNull();
    expect([...root.querySelectorAll('nav a')].map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['Inicio', '#'],
      ['Alojamientos', '#apartments'],
      ['Ubicación', '#location'],
      ['Contacto', '#contact'],
    ]);
    expect(root.querySelector('a[href="#apartments"]:not(nav a)')!.textContent).toBe('Reservar Ahora');
    expect(root.querySelector('section img')!.getAttribute('src')).toBe(PNG);
    expect(root.textContent).toContain('Ático');
    expect(root.querySelector('[data-contact="email"] a')!.getAttribute('href')).toBe('mailto:hola@sol.es');
    expect(root.querySelector('[data-contact="phone"] a')!.getAttribute('href')).toBe('tel:+346001');
    expect(root.textContent).toContain('Puntuación media de 9.5.');
    expect(root.querySelector('footer')!.textContent).toContain(
      'Casa <b>Sol</b>. Todos los derechos reservados.',
    );
    expect(root.textContent).toContain('salon.png');
  });

  it.each([
    [{ badgesRaw: ' WiFi , ,Parking ', badges: ['x'] }, ['WiFi', 'Parking']],
    [{ badgesRaw: '', badges: ['WiFi'] }, ['WiFi']],
    [{}, []],
  ])('badges of %j', (card, badges) => {
    const root = dom(html('ApartmentsGrid', { cards: [{ name: 'A', ...card }] }));
    expect([...root.querySelectorAll('[data-badge]')].map((b) => b.textContent)).toEqual(badges);
  });

  it('a gallery tile without caption says "Imagen" and its place', () => {
    const root = dom(html('Gallery', { images: [{ caption: 'Uno' }, { caption: 'Dos' }, { caption: '' }] }));
    expect([...root.querySelectorAll('span')].map((s) => s.textContent)).toEqual(['Uno', 'Dos', 'Imagen 3']);
    expect(root.querySelector('img')).toBeNull();
  });

  it('cards take the block look, else the fallback one', () => {
    const own = dom(
      html(
        'FAQ',
        { items: [{ q: 'q' }] },
        { rounded: 'rounded-none', border: 'border-2', shadow: 'shadow-xl' },
      ),
    );
    expect(own.querySelector('.space-y-3 > div')!.className).toContain('rounded-none border-2 shadow-xl');
    const plain = dom(html('FAQ', { items: [{ q: 'q' }] }));
    expect(plain.querySelector('.space-y-3 > div')!.className).toContain(
      'rounded-2xl border border-black/10 shadow-sm',
    );
  });
});

describe('address checks', () => {
  it.each<[unknown, string | null]>([
    ['#contact', '#contact'],
    ['https://casa.es/x', 'https://casa.es/x'],
    ['mailto:a@b.es', 'mailto:a@b.es'],
    ['tel:+34600', 'tel:+34600'],
    ...BAD_ADDRESSES.map((a): [string, null] => [a, null]),
    ['', null],
    [42, null],
  ])('href %j', (value, expected) => expect(safeHref(value)).toBe(expected));

  it.each<[unknown, string | null]>([
    ['website/stock-hero.jpg', 'website/stock-hero.jpg'],
    ['/logo.png', '/logo.png'],
    ['https://cdn.example/a.jpg', 'https://cdn.example/a.jpg'],
    [PNG, PNG],
    ...BAD_ADDRESSES.map((a): [string, null] => [a, null]),
    ['x" onerror="alert(1)', null],
  ])('image %j', (value, expected) => expect(safeImageSrc(value)).toBe(expected));
});
