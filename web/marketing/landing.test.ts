import { describe, expect, test, vi } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { createLandingPage, type LandingRecord } from './landing';
import { defaultCampaigns } from './load';

const valentine = defaultCampaigns(1)[2];

/** A site store that, like the real one, refuses a subdomain another site holds. */
const saveInto = (store: SQLiteStore) =>
  vi.fn(async (r: LandingRecord) => {
    await store.executeWithParams(
      'INSERT INTO web_sites (id, name, subdomain, slug, theme_config, seo_title, seo_description, sections_json, booking_config, property_ids_json, config_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
      [
        r.id,
        r.name,
        r.subdomain,
        r.subdomain,
        r.theme_config,
        r.seo_title,
        r.seo_description,
        r.sections_json,
        r.booking_config,
        r.property_ids_json,
        r.config_json,
        r.created_at,
        r.updated_at,
      ],
    );
  });

describe('a campaign landing page', () => {
  test('is one site record tied to its campaign, naming a coupon it does not create', async () => {
    const store = await openStore();
    const saveWebsite = saveInto(store);
    const now = new Date('2026-03-20T10:00:00Z').getTime();
    await createLandingPage(valentine, { saveWebsite, now: () => now });
    const [row] = await store.query('SELECT * FROM web_sites');
    expect(row.name).toBe('Landing: San Valentín (14 Feb)');
    expect(row.subdomain).toMatch(/^promo-seasonal-[0-9a-z]{4}$/);
    expect(row.subdomain).toBe(`promo-seasonal-${now.toString(36).slice(-4)}`);
    expect(row.seo_title).toBe('San Valentín (14 Feb)');
    expect(row.seo_description).toBe('Oferta especial: San Valentín (14 Feb). ¡Reserva ahora y ahorra!');
    expect(JSON.parse(row.theme_config as string)).toEqual({
      primary_color: '#F43F5E',
      font_family: 'Inter',
    });
    const sections = JSON.parse(row.sections_json as string);
    expect(sections.map((s: { id: string }) => s.id)).toEqual([
      'hero',
      'benefits',
      'coupon',
      'booking',
      'contact',
    ]);
    expect(sections[2].content.body).toBe('Usa el código: PROMO-2026 al reservar.');
    expect(JSON.parse(row.config_json as string)).toEqual({
      status: 'landing',
      campaign_id: valentine.id,
      utm_defaults: { source: 'marketing_module', medium: 'landing', campaign: 'San Valentín (14 Feb)' },
    });
    expect(await store.query('SELECT * FROM coupons')).toEqual([]);
  });

  test('a subdomain already taken is tried once more with a random ending, then refused', async () => {
    const store = await openStore();
    const saveWebsite = saveInto(store);
    const now = () => 1_700_000_000_000;
    await createLandingPage(valentine, { saveWebsite, now });
    const second = await createLandingPage(valentine, { saveWebsite, now, randomSuffix: () => 'zz99' });
    expect(second.subdomain).toBe('promo-seasonal-zz99');
    await expect(
      createLandingPage(valentine, { saveWebsite, now, randomSuffix: () => 'zz99' }),
    ).rejects.toThrow(/UNIQUE/);
    const rows = await store.query('SELECT id, subdomain FROM web_sites');
    expect(rows).toHaveLength(2);
    expect(new Set(rows.map((r) => r.id)).size).toBe(2);
    // any other refusal is not retried
    const broken = vi.fn(async () => {
      throw new Error('disk full');
    });
    await expect(createLandingPage(valentine, { saveWebsite: broken })).rejects.toThrow('disk full');
    expect(broken).toHaveBeenCalledTimes(1);
  });
});
