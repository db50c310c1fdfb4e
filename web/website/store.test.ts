import { afterEach, describe, expect, test, vi } from 'vitest';
import { SQLiteStore } from '../store';
import { bytesFromSql, openStore } from '../store/test-helpers';
import { mediaSrc } from './media';
import type { Website } from './store';

const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

async function withHook() {
  const store = await openStore();
  const hook = vi.fn();
  store.setWriteHook(hook);
  return { store, hook };
}

const site = (over: Partial<Website> = {}): Website => ({
  id: 'w1',
  name: 'Casa',
  subdomain: 'casa',
  ...over,
});

afterEach(() => vi.restoreAllMocks());

describe('web_sites', () => {
  test('a save fills the defaults; the slug follows the sub-domain, never the record', async () => {
    const { store, hook } = await withHook();
    await store.saveWebsite(
      site({ slug: 'x', subdomain: 'y', is_published: true, created_at: 5, updated_at: 7 }),
    );
    const [row] = await store.query('SELECT * FROM web_sites');
    expect(row).toMatchObject({
      id: 'w1',
      slug: 'y',
      subdomain: 'y',
      is_published: 1,
      theme_config: '{}',
      sections_json: '[]',
      booking_config: '{}',
      property_ids_json: '[]',
      allowed_origins_json: '[]',
      features_json: '{}',
      config_json: '{}',
      seo_title: '',
      seo_description: '',
      primary_domain: null,
      created_at: 5,
      updated_at: 7,
    });
    expect(hook).toHaveBeenCalledTimes(1);
  });

  test('sites without a sub-domain (or with an empty one) coexist with an empty slug', async () => {
    const store = await openStore();
    await store.saveWebsite({ id: 'a' });
    await store.saveWebsite({ id: 'b', subdomain: '' });
    await store.saveWebsite({ id: 'c', subdomain: '' });
    const rows = await store.query('SELECT id, subdomain, slug FROM web_sites ORDER BY id');
    expect(rows).toEqual([
      { id: 'a', subdomain: null, slug: '' },
      { id: 'b', subdomain: null, slug: '' },
      { id: 'c', subdomain: null, slug: '' },
    ]);
  });

  test('a re-save updates in place, keeps created_at, and leaves getMyWebsite on the same site', async () => {
    const store = await openStore();
    await store.saveWebsite(site({ id: 'old', subdomain: 'old', created_at: 1, updated_at: 100 }));
    await store.saveWebsite(site({ id: 'new', subdomain: 'new', created_at: 2, updated_at: 200 }));
    const listed = (await store.getWebsites()).find((w) => w.id === 'old')!;
    await store.saveWebsite({ ...listed, name: 'Otro', created_at: 999 });
    expect((await store.query("SELECT name, created_at FROM web_sites WHERE id = 'old'"))[0]).toEqual({
      name: 'Otro',
      created_at: 1,
    });
    expect((await store.getMyWebsite())?.id).toBe('new');
    expect((await store.getWebsites()).map((w) => w.id)).toEqual(['new', 'old']);
  });

  test('a second site on a used sub-domain fails and writes nothing', async () => {
    const { store, hook } = await withHook();
    await store.saveWebsite(site());
    await expect(store.saveWebsite(site({ id: 'w2', name: 'Copia' }))).rejects.toThrow(/UNIQUE/);
    expect(await store.query('SELECT id FROM web_sites')).toEqual([{ id: 'w1' }]);
    expect(hook).toHaveBeenCalledTimes(1);
  });

  test('a JSON column given as an object is refused', async () => {
    const store = await openStore();
    await expect(
      store.saveWebsite(site({ theme_config: { primary_color: '#f00' } as unknown as string })),
    ).rejects.toThrow(/Unsupported SQL parameter/);
    expect(await store.query('SELECT id FROM web_sites')).toEqual([]);
  });

  test('loadWebsite parses with an id, gives the latest as stored without one, and fails on bad JSON', async () => {
    const store = await openStore();
    expect(await store.loadWebsite()).toBeNull();
    await store.saveWebsite(
      site({ theme_config: '{"primary_color":"#f00"}', sections_json: '', is_published: 1 }),
    );
    expect(await store.loadWebsite('w1')).toMatchObject({
      theme_config: { primary_color: '#f00' },
      sections_json: [],
      booking_config: {},
      allowed_origins_json: [],
      is_published: true,
      seo_title: '',
      slug: 'casa',
    });
    expect(await store.loadWebsite()).toMatchObject({
      theme_config: '{"primary_color":"#f00"}',
      is_published: true,
    });
    expect(await store.loadWebsite('missing')).toBeNull();
    await store.executeWithParams("UPDATE web_sites SET features_json = '{bad'");
    await expect(store.loadWebsite('w1')).rejects.toThrow(SyntaxError);
  });

  test('a dropped table comes back on the next save; getWebsites reads [] while it is gone', async () => {
    const store = await openStore();
    await store.execute('DROP TABLE web_sites');
    expect(await store.getWebsites()).toEqual([]);
    await expect(store.getMyWebsite()).rejects.toThrow(/no such table/);
    await store.saveWebsite(site());
    expect((await store.getWebsites()).map((w) => w.id)).toEqual(['w1']);
  });

  test('an older table gains its columns and keeps its reference to properties', async () => {
    const store = new SQLiteStore();
    await store.load(
      await bytesFromSql(`
        CREATE TABLE properties (id TEXT PRIMARY KEY, name TEXT);
        INSERT INTO properties VALUES ('p1', 'Casa');
        CREATE TABLE web_sites (id TEXT PRIMARY KEY, property_id TEXT REFERENCES properties(id), name TEXT,
          subdomain TEXT UNIQUE, template_slug TEXT, plan_type TEXT, primary_domain TEXT, public_token TEXT,
          is_published INTEGER, theme_config TEXT, seo_title TEXT, seo_description TEXT, sections_json TEXT,
          booking_config TEXT, property_ids_json TEXT, allowed_origins_json TEXT, features_json TEXT,
          created_at INTEGER, updated_at INTEGER);`),
      { projectId: 'p1' },
    );
    await store.saveWebsite(site({ property_id: 'p1', is_published: true, config_json: '{"a":1}' }));
    expect((await store.query('SELECT slug, config_json FROM web_sites'))[0]).toEqual({
      slug: 'casa',
      config_json: '{"a":1}',
    });
    expect((await store.getMyWebsite())?.is_published).toBe(true);
    await expect(
      store.saveWebsite(site({ id: 'w2', subdomain: 'otra', property_id: 'nope' })),
    ).rejects.toThrow(/FOREIGN KEY/);
  });

  test('deleting a site calls the write hook once', async () => {
    const { store, hook } = await withHook();
    await store.saveWebsite(site());
    await store.deleteWebsite('w1');
    expect(await store.getWebsites()).toEqual([]);
    expect(hook).toHaveBeenCalledTimes(2);
  });
});

describe('media_assets', () => {
  test('a bare payload is stored as a data URL; a data URL is kept; empty values become NULL', async () => {
    const { store, hook } = await withHook();
    await store.saveMedia({
      id: 'm1',
      site_id: 'a1',
      filename: 'a.png',
      mime_type: 'image/png',
      size: 68,
      data_base64: PNG,
      created_at: 2,
    });
    await store.saveMedia({
      id: 'm2',
      site_id: 'a1',
      mime_type: 'image/png',
      data_base64: `data:image/png;base64,${PNG}`,
      created_at: 1,
    });
    await store.saveMedia({ id: 'm3', site_id: 'a2', mime_type: 'image/png', data_base64: '', width: 0 });
    const rows = await store.query('SELECT id, data_base64, width FROM media_assets ORDER BY id');
    expect(rows).toEqual([
      { id: 'm1', data_base64: `data:image/png;base64,${PNG}`, width: null },
      { id: 'm2', data_base64: `data:image/png;base64,${PNG}`, width: null },
      { id: 'm3', data_base64: null, width: null },
    ]);
    expect((await store.getSiteMedia('a1')).map((m) => m.id)).toEqual(['m1', 'm2']);
    await store.deleteMedia('m1');
    expect((await store.getAllMediaAssets()).map((m) => m.id).sort()).toEqual(['m2', 'm3']);
    expect(hook).toHaveBeenCalledTimes(4);
  });

  test('rows left in the bare form are read back as data URLs', async () => {
    const store = await openStore();
    await store.executeWithParams(
      "INSERT INTO media_assets (id, site_id, mime_type, data_base64) VALUES ('old', 'a1', 'image/jpeg', ?)",
      [PNG],
    );
    expect((await store.getAllMediaAssets())[0]?.data_base64).toBe(`data:image/jpeg;base64,${PNG}`);
  });

  test('without the table getAllMediaAssets warns and gives []; the next open creates it', async () => {
    const store = await openStore();
    await store.execute('DROP TABLE media_assets');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await store.getAllMediaAssets()).toEqual([]);
    expect(warn).toHaveBeenCalledWith('⚠️ Tabla omitted: media_assets (no existe)');
    const reopened = new SQLiteStore();
    await reopened.load(await store.export(), { projectId: 'p1' });
    expect(await reopened.getAllMediaAssets()).toEqual([]);
    expect(await reopened.tableExists('media_assets')).toBe(true);
  });

  test.each([
    [
      'a data URL',
      { mime_type: 'image/png', data_base64: `data:image/png;base64,${PNG}` },
      `data:image/png;base64,${PNG}`,
    ],
    ['a bare payload', { mime_type: 'image/webp', data_base64: PNG }, `data:image/webp;base64,${PNG}`],
    ['SVG', { mime_type: 'image/svg+xml', data_base64: 'PHN2Zy8+' }, null],
    [
      'SVG behind a raster type',
      { mime_type: 'image/png', data_base64: 'data:image/svg+xml;base64,PHN2Zy8+' },
      null,
    ],
    ['HTML', { mime_type: 'text/html', data_base64: 'PHNjcmlwdD4=' }, null],
    ['a payload that is not Base64', { mime_type: 'image/png', data_base64: 'x" onerror="alert(1)' }, null],
    ['no data', { mime_type: 'image/png', data_base64: null }, null],
  ])('mediaSrc of %s', (_name, asset, expected) => {
    expect(mediaSrc(asset)).toBe(expected);
  });
});
