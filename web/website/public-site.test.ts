import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { PublicSnapshot } from './contract';
import { NOW, addBookings, day, seedProject } from './fixtures.test-support';
import { PublicSiteService } from './public-site';

const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const PRIVATE = [
  'Lucía Privada',
  'LOC-PRIVATE-77',
  'smtp-secret-pass',
  'B12345678',
  'duena@private.test',
  'a'.repeat(48),
  'ical-secret-token',
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function service() {
  const store = await seedProject();
  return { store, site: new PublicSiteService(() => store) };
}

describe('public snapshot', () => {
  test('holds the public members only, with fallbacks, and none of the private data', async () => {
    const { store, site } = await service();
    await addBookings(store, [{ id: 'b1', apartment: 'apt1', from: day(1), to: day(3) }]);
    await store.saveMedia({
      id: 'm1',
      site_id: 'apt1',
      filename: 'salon.png',
      mime_type: 'image/png',
      data_base64: PNG,
    });
    await store.saveMedia({
      id: 'm2',
      site_id: 'apt1',
      filename: 'x.svg',
      mime_type: 'image/svg+xml',
      data_base64: 'PHN2Zy8+',
    });
    const snapshot = await site.buildPublicSnapshot('prop1');
    expect(snapshot).toEqual({
      version: '1.0',
      generatedAt: NOW,
      property: {
        id: 'prop1',
        name: 'Casa del Sol',
        description: 'Deja la key en el buzón',
        location: 'Cádiz',
        contact: {
          email: 'hola@casadelsol.example',
          phone: '+34 600 000 000',
          website: 'https://casadelsol.example',
        },
        social: { instagram: '@casadelsol' },
      },
      apartments: [
        {
          id: 'apt1',
          name: 'Ático Premium',
          description: '',
          capacity: 2,
          bedrooms: 1,
          bathrooms: 1,
          basePrice: 120,
          currency: 'EUR',
          amenities: [],
          photos: [{ id: 'm1', url: `data:image/png;base64,${PNG}`, title: 'salon.png' }],
        },
      ],
      policies: [
        {
          id: 'pol1',
          scope_id: 'prop1',
          payment_mode: 'deposit',
          cancellation_policy_type: 'flexible',
          deposit_type: 'percent',
          deposit_value: 30,
          rules: [],
        },
        {
          id: 'polg',
          scope_id: 'global',
          payment_mode: 'full',
          cancellation_policy_type: 'strict',
          rules: [],
        },
      ],
    });
    const json = JSON.stringify(snapshot);
    for (const secret of PRIVATE) expect(json).not.toContain(secret);
    expect(json).not.toMatch(/null/);
  });

  test('the property own contact wins; with neither, the texts are empty and the snapshot valid', async () => {
    const { store, site } = await service();
    await store.saveProperty({ id: 'prop2', name: 'Otra casa', email: 'otra@casa.example', phone: '+34 1' });
    expect((await site.buildPublicSnapshot('prop2')).property.contact).toEqual({
      email: 'otra@casa.example',
      phone: '+34 1',
      website: 'https://casadelsol.example',
    });
    await store.execute(
      "UPDATE user_settings SET contact_email = NULL, contact_phone = '', contact_website = NULL, social_instagram = NULL",
    );
    const bare = await site.buildPublicSnapshot('prop1');
    expect(bare.property.contact).toEqual({ email: '', phone: '', website: '' });
    expect(bare.property.social).toEqual({});
  });

  test.each([
    [
      'a policy without payment_mode',
      "UPDATE booking_policies SET payment_mode = NULL WHERE id = 'pol1'",
      /policies\.0\.payment_mode/,
    ],
  ])('%s fails the check', async (_name, sql, message) => {
    const { store, site } = await service();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await store.execute(sql);
    await expect(site.buildPublicSnapshot('prop1')).rejects.toThrow(/^Public snapshot validation failed: /);
    await expect(site.buildPublicSnapshot('prop1')).rejects.toThrow(message);
    expect(error).toHaveBeenCalledWith('[PUBLISH] Validation failed:', expect.anything());
  });

  test('a stray member or a null optional does not pass the schema', async () => {
    const { site } = await service();
    const good = await site.buildPublicSnapshot('prop1');
    expect(PublicSnapshot.safeParse(good).success).toBe(true);
    const stray = { ...good, property: { ...good.property, public_token: 'x' } };
    expect(PublicSnapshot.safeParse(stray).success).toBe(false);
    const nullOptional = { ...good, property: { ...good.property, city: null } };
    expect(PublicSnapshot.safeParse(nullOptional).success).toBe(false);
  });

  test('an unknown property fails with "Property not found"; no apartments is valid', async () => {
    const { store, site } = await service();
    await expect(site.buildPublicSnapshot('nope')).rejects.toThrow('Property not found');
    await store.saveProperty({ id: 'prop3', name: 'Vacía' });
    expect((await site.buildPublicSnapshot('prop3')).apartments).toEqual([]);
  });
});

describe('availability map', () => {
  test('blocks the nights of live bookings of the property apartments, the past ones included', async () => {
    const { store, site } = await service();
    await addBookings(store, [
      { id: 'b1', apartment: 'apt1', from: day(1), to: day(4) },
      { id: 'past', apartment: 'apt1', from: day(-2), to: day(1) },
      { id: 'off', apartment: 'apt2', from: day(5), to: day(6) },
      { id: 'gone', apartment: 'apt1', from: day(10), to: day(12), status: 'cancelled' },
      { id: 'late', apartment: 'apt1', from: day(31), to: day(33) },
      { id: 'placeholder', apartment: 'apt1', from: day(20), to: day(21), property: 'prop_default' },
      { id: 'other', apartment: 'apt9', from: day(1), to: day(4) },
    ]);
    const map = await site.buildPublicAvailability('prop1', 30);
    expect(map).toEqual({
      apt1: {
        [day(-2)]: 'blocked',
        [day(-1)]: 'blocked',
        [day(0)]: 'blocked',
        [day(1)]: 'blocked',
        [day(2)]: 'blocked',
        [day(3)]: 'blocked',
        [day(20)]: 'blocked',
      },
      apt2: { [day(5)]: 'blocked' },
    });
  });

  test('the window starts at the UTC day, also late in the evening in Madrid', async () => {
    const tz = process.env.TZ;
    process.env.TZ = 'Europe/Madrid';
    try {
      const { store, site } = await service();
      vi.setSystemTime(Date.parse('2026-03-01T23:30:00Z')); // 00:30 on the 2nd in Madrid
      await addBookings(store, [
        { id: 'ends-2nd', apartment: 'apt1', from: '2026-02-28', to: '2026-03-02' },
        { id: 'inside', apartment: 'apt1', from: '2026-03-29', to: '2026-03-30' },
        { id: 'past-end', apartment: 'apt1', from: '2026-03-30', to: '2026-04-01' },
      ]);
      const map = await site.buildPublicAvailability('prop1', 29);
      // a start on the local day (the 2nd) would drop the stay that leaves on the 2nd
      expect(Object.keys(map.apt1!)).toEqual(['2026-02-28', '2026-03-01', '2026-03-29']);
    } finally {
      process.env.TZ = tz;
    }
  });
});
