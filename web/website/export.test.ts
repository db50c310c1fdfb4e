import { unzipSync } from 'fflate';
import { describe, expect, test } from 'vitest';
import { openStore } from '../store/test-helpers';
import { exportSiteZip, siteZipName, toWebSpec } from './export';

const sections = [
  { id: 'hero', type: 'hero', content: { title: 'Promo', cta_text: 'Ver Oferta', bg_image: '' } },
  { id: 'benefits', type: 'text_image', content: { title: 'Por qué', body: '✔ Uno' } },
];

describe('toWebSpec', () => {
  test('maps a stored row to the single-object form', () => {
    expect(
      toWebSpec({
        id: 'w1',
        name: 'Landing: Verano',
        seo_title: 'Verano',
        theme_config: '{"primary_color":"#F43F5E","font_family":"Inter"}',
        sections_json: JSON.stringify(sections),
      }),
    ).toEqual({
      name: 'Landing: Verano',
      seo: { title: 'Verano' },
      theme_config: { primary_color: '#F43F5E', font_family: 'Inter' },
      sections,
    });
    expect(toWebSpec({ id: 'w2' })).toEqual({ name: '', seo: { title: '' }, theme_config: {}, sections: [] });
  });

  test.each([
    ['bad JSON', { sections_json: '[{' }, /sections_json: /],
    ['sections that are no list', { sections_json: '{"a":1}' }, /sections/],
    ['a theme that is no object', { theme_config: '"red"' }, /theme_config/],
    ['a content that is no object', { sections_json: '[{"id":"a","type":"hero","content":"x"}]' }, /content/],
  ])('refuses %s', (_name, row, message) => {
    expect(() => toWebSpec({ id: 'w', ...row })).toThrow(message);
  });

  test.each([
    [{ subdomain: 'promo-summer-ab12' }, 'promo-summer-ab12.zip'],
    [{ subdomain: '../../etc/passwd' }, 'etc-passwd.zip'],
    [{ name: 'Landing: Ático <b>' }, 'landing-atico-b.zip'],
    [{ name: '¡!' }, 'sitio.zip'],
  ])('the ZIP name of %j is %s', (row, name) => {
    expect(siteZipName({ id: 'w', ...row })).toBe(name);
  });
});

describe('exportSiteZip', () => {
  test('packs the runtime, its fonts and webspec.json', async () => {
    const store = await openStore();
    await store.saveWebsite({
      id: 'w1',
      name: 'Casa',
      subdomain: 'casa',
      sections_json: JSON.stringify(sections),
    });
    const { filename, bytes } = await exportSiteZip('w1', store);
    expect(filename).toBe('casa.zip');
    const files = unzipSync(bytes);
    expect(Object.keys(files).sort()).toEqual([
      'fonts/LICENSE',
      'fonts/inter-latin-400-normal.woff2',
      'fonts/inter-latin-700-normal.woff2',
      'fonts/inter-latin-900-normal.woff2',
      'fonts/inter.css',
      'index.html',
      'reservar.html',
      'reservar.js',
      'site.css',
      'site.js',
      'webspec.json',
    ]);
    expect(new TextDecoder().decode(files['fonts/inter-latin-400-normal.woff2']!.slice(0, 4))).toBe('wOF2');
    expect(new TextDecoder().decode(files['site.css'])).toContain('--primary-color');
    expect(JSON.parse(new TextDecoder().decode(files['webspec.json']))).toMatchObject({
      name: 'Casa',
      sections,
    });
  });

  test('a row with bad JSON or no row gives the export error', async () => {
    const store = await openStore();
    await store.saveWebsite({ id: 'w1', theme_config: '{oops' });
    await expect(exportSiteZip('w1', store)).rejects.toThrow(/^No se pudo exportar el sitio: theme_config: /);
    await expect(exportSiteZip('nope', store)).rejects.toThrow(/^No se pudo exportar el sitio: /);
  });
});
