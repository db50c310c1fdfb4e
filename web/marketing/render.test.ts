// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, test } from 'vitest';
import { renderEmailHtml, safeLinkTarget } from './render';
import {
  MARKETING_FALLBACK_CONTACT,
  builtInTemplates,
  completeTemplateSpec,
  newTemplateSpec,
  type EmailTemplateSpec,
} from './template-spec';

const SETTINGS = { business_name: 'Casa Rural Olmo', contact_email: 'hola@olmo.es' };
const seed = (name: string) => builtInTemplates().find((t) => t.name === name)!.spec;
const spec = (patch: (s: EmailTemplateSpec) => void) => {
  const s = structuredClone(seed('Cumpleaños - Familiar'));
  patch(s);
  return s;
};

describe('renderEmailHtml', () => {
  test('the birthday seed for "Test User" is the checked-in document, byte for byte', () => {
    const golden = readFileSync(
      join(dirname(fileURLToPath(import.meta.url)), '__golden__/birthday-test-user.html'),
      'utf8',
    );
    expect(renderEmailHtml(seed('Cumpleaños - Familiar'), SETTINGS, 'Test User')).toBe(golden);
  });

  test.each([
    [
      'the greeting takes the name, then two breaks',
      spec((s) => (s.body.text = 'Hola {{nombre}},\n\nQué tal {{nombre}}')),
      ['Hola Test User,<br/><br/>Qué tal Test User'],
      [],
    ],
    [
      'only the body is substituted',
      spec((s) => {
        s.hero.title = 'T {{nombre}}';
        s.hero.subtitle = 'S {{nombre}}';
        s.offer.badge_text = 'B {{nombre}}';
        s.cta.button_text = 'C {{nombre}}';
        s.body.text = '{{apellidos}} {{email}}';
      }),
      ['T {{nombre}}', 'S {{nombre}}', 'B {{nombre}}', 'C {{nombre}}', '{{apellidos}} {{email}}'],
      [],
    ],
    [
      'an empty header name takes the settings name',
      spec((s) => (s.header.business_name = '')),
      ['font-size: 20px;">Casa Rural Olmo</h1>', '<p style="margin: 0 0 10px 0;">Casa Rural Olmo</p>'],
      [],
    ],
    [
      'disabled blocks leave their comments',
      spec((s) => {
        s.offer.enabled = false;
        s.cta.enabled = false;
      }),
      ['<!-- OFFER -->', '<!-- CTA -->'],
      ['REGALO', 'Reservar con Regalo', 'background-color: #4f46e5'],
    ],
    [
      'a hero image is a grey placeholder',
      spec((s) => (s.hero.image_media_id = 'm-42')),
      ['color: #64748b;">(Imagen: m-42)</div>'],
      ['<img'],
    ],
    ['no social links, no line', spec((s) => (s.footer.social_links = [])), [], ['Síguenos en: ']],
    [
      'two social links',
      spec((s) => (s.footer.social_links = ['Instagram', 'Twitter'])),
      ['Síguenos en: Instagram · Twitter</p>'],
      [],
    ],
  ])('%s', (_name, s, present, absent) => {
    const html = renderEmailHtml(s, SETTINGS, 'Test User');
    for (const p of present) expect(html).toContain(p);
    for (const a of absent) expect(html).not.toContain(a);
  });

  test('with the settings empty: the settings business name is the second choice, the fallback the address', () => {
    const s = spec((x) => {
      x.header.business_name = '';
      x.footer.phone = '';
    });
    expect(renderEmailHtml(s, { business_name: 'Olmo' }, 'X')).toContain('font-size: 20px;">Olmo</h1>');
    const bare = renderEmailHtml(s, { business_name: '' }, 'X');
    expect(bare).toContain('font-size: 20px;">Varnelo</h1>');
    expect(bare).toContain('<p style="margin: 0 0 10px 0;">Varnelo</p>');
    expect(bare).toContain(`<p style="margin: 0 0 10px 0;"> | ${MARKETING_FALLBACK_CONTACT}</p>`);
  });

  test.each([
    ['no footer', (s: Record<string, unknown>) => delete s.footer],
    ['a body without text', (s: Record<string, unknown>) => delete (s.body as Record<string, unknown>).text],
    [
      'no social list',
      (s: Record<string, unknown>) => delete (s.footer as Record<string, unknown>).social_links,
    ],
  ])('%s cannot be rendered', (_name, cut) => {
    const s = structuredClone(newTemplateSpec()) as unknown as Record<string, unknown>;
    cut(s);
    expect(() => renderEmailHtml(s as unknown as EmailTemplateSpec, {}, 'X')).toThrow();
  });

  const HOSTILE = [
    '<script>alert(1)</script>',
    '"><img src=x onerror=alert(1)>',
    "' onmouseover='alert(1)",
    'a & b < c',
  ];
  const CTAS = [
    'javascript:alert(1)',
    ' JaVaScRiPt:alert(1)',
    'java\tscript:alert(1)',
    'java\nscript:alert(1)',
    '\u0001javascript:alert(1)',
    'data:text/html,<script>alert(1)</script>',
    'vbscript:msgbox(1)',
    '/relative/path',
    '"><script>alert(1)</script>',
  ];

  test('no markup of a text, a setting or the name survives, and unsafe links become "#"', () => {
    for (const text of HOSTILE) {
      for (const url of CTAS) {
        const s: EmailTemplateSpec = {
          header: { business_name: text },
          hero: { title: text, subtitle: text, image_media_id: text },
          body: { text: `${text}\n{{nombre}}` },
          offer: { enabled: true, badge_text: text, detail_text: text },
          cta: { enabled: true, button_text: text, url },
          footer: { phone: text, social_links: [text, text], unsubscription_notice: true },
        };
        const html = renderEmailHtml(s, { business_name: text, contact_email: text }, '<b>x</b>');
        const doc = new DOMParser().parseFromString(html, 'text/html');
        const tags = new Set([...doc.querySelectorAll('*')].map((e) => e.tagName.toLowerCase()));
        expect([...tags].sort()).toEqual(['a', 'body', 'br', 'div', 'h1', 'h2', 'head', 'html', 'meta', 'p']);
        for (const el of doc.querySelectorAll('*'))
          for (const attr of el.getAttributeNames()) expect(attr).not.toMatch(/^on/i);
        expect([...doc.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['#', '#']);
        expect(html).toContain('&lt;b&gt;x&lt;/b&gt;');
      }
    }
  });

  test.each([
    ['https://example.com/a?b=1&c=2', 'https://example.com/a?b=1&c=2'],
    ['HTTP://EXAMPLE.COM', 'HTTP://EXAMPLE.COM'],
    ['mailto:hola@olmo.es', 'mailto:hola@olmo.es'],
    ['tel:+34600000000', 'tel:+34600000000'],
    ['https://', '#'],
    ['ftp://example.com', '#'],
    ['', '#'],
  ])('the link %j goes to %j', (url, target) => {
    expect(safeLinkTarget(url)).toBe(target);
  });

  test('an accepted link is written attribute-escaped', () => {
    const html = renderEmailHtml(
      spec((s) => (s.cta.url = 'https://x.es/?a=1&b="2"')),
      SETTINGS,
      'X',
    );
    expect(html).toContain('href="https://x.es/?a=1&amp;b=&quot;2&quot;"');
  });
});

describe('completeTemplateSpec', () => {
  test('fills what is missing from the new-template design and keeps what is there', () => {
    expect(completeTemplateSpec('not json')).toEqual(newTemplateSpec());
    const done = completeTemplateSpec(
      JSON.stringify({
        hero: { title: 'Mío', image_media_id: 'm1' },
        footer: { social_links: 'x', phone: '600' },
      }),
    );
    expect(done.hero).toEqual({ title: 'Mío', subtitle: 'Subtítulo del mensaje', image_media_id: 'm1' });
    expect(done.footer).toEqual({ phone: '600', social_links: [], unsubscription_notice: true });
    expect(done.body).toEqual(newTemplateSpec().body);
    expect(() => renderEmailHtml(done, {}, 'X')).not.toThrow();
  });
});
