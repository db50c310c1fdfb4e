import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SQLiteStore } from '../../store';
import { openStore } from '../../store/test-helpers';
import { helpUrl, siteAddress, siteSlug, sitesBase } from './links';
import { loadDashboard } from './load';

describe('outside addresses', () => {
  it.each([
    [undefined, 'https://sitios.varnelo.app'],
    ['https://webs.example.org/ignored/path', 'https://webs.example.org'],
    ['http://webs.example.org', 'https://sitios.varnelo.app'],
    ['javascript:alert(1)', 'https://sitios.varnelo.app'],
    ['https://user:pw@webs.example.org', 'https://sitios.varnelo.app'],
    ['not a url', 'https://sitios.varnelo.app'],
  ])('sites base of %j is %s', (setting, base) => expect(sitesBase(setting)).toBe(base));

  it('keeps the help address only when it is https:', () => {
    expect(helpUrl('https://help.example.org/es/')).toBe('https://help.example.org/es/');
    expect(helpUrl('ftp://help.example.org')).toBe('https://ayuda.varnelo.app/');
  });

  it.each([
    [{ slug: ' /mi-casa ', subdomain: 'x' }, 'mi-casa', 'https://b.example/mi-casa'],
    [{ slug: '', subdomain: 'casa' }, 'casa', 'https://b.example/casa'],
    [{ slug: '//evil.example/x?y#z' }, 'evil.example/x?y#z', 'https://b.example/evil.example%2Fx%3Fy%23z'],
    [
      { slug: 'https://evil.example' },
      'https://evil.example',
      'https://b.example/https%3A%2F%2Fevil.example',
    ],
    [null, '', null],
  ])('slug of %j stays under the base', (site, slug, address) => {
    expect(siteSlug(site)).toBe(slug);
    if (address) expect(siteAddress(slug, 'https://b.example')).toBe(address);
  });
});

describe('dashboard figures', () => {
  let store: SQLiteStore;
  const run = (sql: string, params: unknown[] = []) => store.executeWithParams(sql, params);
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 20, 10, 0));
    store = await openStore('p1');
    vi.spyOn(console, 'log').mockImplementation(() => {});
  }, 30_000);
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const booking = (id: string, inDay: string, outDay: string, extra = '') =>
    run(
      `INSERT INTO bookings (id, apartment_id, check_in, check_out, status, total_price, guest_name, project_id${extra ? ', conflict_detected' : ''})
       VALUES (?, 'a1', ?, ?, 'confirmed', 100, ?, 'p1'${extra ? ', 1' : ''})`,
      [id, inDay, outDay, id],
    );

  it('counts today from the bookings, conflicts from the rows, and the site edited last', async () => {
    await run("INSERT INTO apartments (id, property_id, name) VALUES ('a1', 'prop_default', 'Ático')");
    await booking('arr', '2026-03-20', '2026-03-23');
    await booking('dep', '2026-03-17', '2026-03-20', 'conflict');
    await booking('stay', '2026-03-18', '2026-03-22');
    await booking('next', '2026-03-25', '2026-03-27');
    await run("UPDATE bookings SET status = 'cancelled' WHERE id = 'next'");
    await run(
      "INSERT INTO web_sites (id, name, subdomain, is_published, updated_at) VALUES ('w1', 'Vieja', 'v', 0, 1)",
    );
    await run(
      "INSERT INTO web_sites (id, name, subdomain, is_published, updated_at) VALUES ('w2', 'Nueva', 'n', 1, 2)",
    );
    await run(
      "INSERT INTO channel_connections (id, apartment_id, channel_name, ical_url, enabled, last_status) VALUES ('c1', 'a1', 'Airbnb', 'x', 1, 'ERROR'), ('c2', 'a1', 'Booking', 'y', 0, 'ERROR')",
    );
    const steps: number[] = [];
    const data = await loadDashboard(store, { propertyId: 'all', onProgress: (d) => steps.push(d.bookings) });
    expect(steps.length).toBeGreaterThan(1);
    // the cancelled one is still a real booking; it holds no stay today
    expect(data).toMatchObject({
      bookings: 4,
      arrivalsToday: 1,
      departuresToday: 1,
      staysToday: 2,
      cleanings: 1,
      conflicts: 1,
      activeConnections: 1,
      errorConnections: 1,
      website: { id: 'w2', name: 'Nueva', is_published: true },
    });
    expect(data.upcoming.map((r) => [r.id, r.apartment_name])).toEqual([['arr', 'Ático']]);
    expect(data.pending.map((r) => r.id)).toEqual(['arr']);
    // nothing of that property: the week's real bookings stand in, next arrival first
    const other = await loadDashboard(store, { propertyId: 'p_other' });
    expect(other.upcoming.map((r) => r.id)).toEqual(['arr', 'next']);
  });

  it('with accounting bookings, the totals and today count the list the bookings page shows', async () => {
    await booking('row1', '2026-03-20', '2026-03-22');
    await booking('row2', '2026-03-20', '2026-03-22');
    await booking('row3', '2026-03-10', '2026-03-12');
    await run(
      `INSERT INTO accounting_movements (id, date, type, concept, reservation_id, amount_gross, check_in, check_out, source_event_type, event_state, project_id)
       VALUES ('m1', '2026-03-19', 'income', 'Luis', 'r1', 300, '2026-03-19', '2026-03-21', 'STAY_RESERVATION', 'confirmed', 'p1'),
              ('m2', '2026-03-20', 'income', 'Pago - row1', 'row1', 50, NULL, NULL, NULL, NULL, 'p1')`,
    );
    // the stay of no row, and each row once: row1 through its payment
    const data = await loadDashboard(store, { propertyId: 'all' });
    expect(data).toMatchObject({ bookings: 4, arrivalsToday: 2, staysToday: 3 });
  });
});
