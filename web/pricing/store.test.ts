import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import './store';

describe('properties and apartments', () => {
  it('saves in place: a renamed apartment keeps its channel connections, events and registry unit', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'Casa' });
    await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Apto 101' });
    await store.executeWithParams(
      "INSERT INTO channel_connections (id, apartment_id) VALUES ('c1', 'a1'), ('c2', 'a1')",
    );
    await store.executeWithParams(
      "INSERT INTO ai_facts (id, property_id, key, value) VALUES ('f1', 'p1', 'wifi', 'x')",
    );
    await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Apto 102' });
    await store.saveProperty({ id: 'p1', name: 'Casa grande' });
    expect((await store.query('SELECT COUNT(*) AS n FROM channel_connections'))[0]!.n).toBe(2);
    expect((await store.query('SELECT COUNT(*) AS n FROM ai_facts'))[0]!.n).toBe(1);
    expect((await store.getAllApartments())[0]!.name).toBe('Apto 102');
  });

  it('fills the defaults of a bare record and reads flags in read form', async () => {
    const store = await openStore('proj_1');
    await store.saveApartment({ id: 'a1', property_id: 'p1' });
    await store.saveProperty({
      id: 'p1',
      name: 'X',
      max_range_days: 0,
      show_prices: 2 as unknown as boolean,
    });
    await store.executeWithParams(
      "INSERT INTO properties (id, name, is_active, max_range_days) VALUES ('p2', 'Y', NULL, NULL)",
    );
    const [a] = await store.getAllApartments();
    expect(a).toMatchObject({
      name: 'Unidad',
      color: '#4F46E5',
      currency: 'EUR',
      is_active: true,
      project_id: 'proj_1',
    });
    const props = await store.getProperties();
    expect(props.find((p) => p.id === 'p1')).toMatchObject({
      max_range_days: 365,
      show_prices: true,
      web_calendar_enabled: false,
      timezone: 'Europe/Madrid',
      allowed_origins_json: '[]',
    });
    expect(props.find((p) => p.id === 'p2')).toMatchObject({ is_active: true, max_range_days: 365 });
  });

  it.each([
    [80, null, 80, 80],
    [80, 95, 95, 80],
    [80, 0, null, 80],
    ['abc', null, null, null],
    [-5, null, null, null],
    [0, null, null, null],
  ])(
    'public price %s with studio price %s reads %s from getApartments and %s from the full list',
    async (pub, studio, byProperty, all) => {
      const store = await openStore();
      await store.saveApartment({ id: 'a1', property_id: 'p1', publicBasePrice: pub as number });
      if (studio !== null) {
        await store.executeWithParams(
          'INSERT INTO apartment_pricing_defaults (apartment_id, base_price) VALUES (?, ?)',
          ['a1', studio],
        );
      }
      expect((await store.getApartments('p1'))[0]!.publicBasePrice).toBe(byProperty);
      expect((await store.getAllApartments())[0]!.publicBasePrice).toBe(all);
    },
  );

  it('finds by name case-insensitively with a bound parameter', async () => {
    const store = await openStore();
    await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Apto 101' });
    await store.saveApartment({ id: 'a2', property_id: 'p1', name: 'APTO 3' });
    expect((await store.findApartmentByName('101'))?.id).toBe('a1');
    expect((await store.findApartmentByName('apto 3'))?.id).toBe('a2');
    expect(await store.findApartmentByName("'; DROP TABLE apartments; --")).toBeNull();
    expect(await store.findPropertyByName('none')).toBeNull();
  });

  it("deleteProperty: apartments, their rate plans and the property's policies all go together", async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'A' });
    await store.saveApartment({ id: 'a1', property_id: 'p1' });
    await store.executeWithParams(
      "INSERT INTO cancellation_policies (id, property_id, name, type, rules_json) VALUES ('cp1', 'p1', 'Flexible', 'FLEXIBLE', '[]')",
    );
    await store.executeWithParams(
      "INSERT INTO rate_plans (id, apartment_id, cancellation_policy_id, name, price_modifier_type) VALUES ('rp1', 'a1', 'cp1', 'Std', 'NONE')",
    );
    await store.executeWithParams("INSERT INTO channel_connections (id, apartment_id) VALUES ('c1', 'a1')");
    await store.deleteProperty('p1');
    for (const table of [
      'properties',
      'apartments',
      'rate_plans',
      'cancellation_policies',
      'channel_connections',
    ])
      expect((await store.query(`SELECT COUNT(*) AS n FROM ${table}`))[0]!.n, table).toBe(0);
  });

  it('deleteProperty of a property a website names fails and changes nothing', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'A' });
    await store.saveApartment({ id: 'a1', property_id: 'p1' });
    await store.executeWithParams("INSERT INTO web_sites (id, property_id, name) VALUES ('w1', 'p1', 'Web')");
    await expect(store.deleteProperty('p1')).rejects.toThrow();
    expect((await store.getProperties()).map((p) => p.id)).toEqual(['p1']);
    expect((await store.getAllApartments()).map((a) => a.id)).toEqual(['a1']);
  });

  it('deleteProperty removes its apartments only', async () => {
    const store = await openStore();
    for (const id of ['a1', 'a2', 'a3']) await store.saveApartment({ id, property_id: 'p1' });
    await store.saveApartment({ id: 'b1', property_id: 'p2' });
    await store.saveProperty({ id: 'p1', name: 'A' });
    await store.deleteProperty('p1');
    expect((await store.getAllApartments()).map((a) => a.id)).toEqual(['b1']);
  });

  it('snapshot: GLOBAL and own policies, no credentials, empty media without the table', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'A' });
    await store.executeWithParams(
      "INSERT INTO booking_policies (id, scope_type, scope_id) VALUES ('g', 'GLOBAL', NULL), ('own', 'PROPERTY', 'p1'), ('other', 'PROPERTY', 'p2')",
    );
    const settings = await store.getSettings();
    await store.saveSettings({ ...settings, smtp_pass: 'secret' });
    const snap = await store.loadPropertySnapshot('p1');
    expect(snap.policies.map((p) => p.id).sort()).toEqual(['g', 'own']);
    expect(snap.settings).not.toHaveProperty('smtp_pass');
    expect(JSON.stringify(snap)).not.toContain('secret');
    await store.execute('DROP TABLE media_assets');
    expect((await store.loadPropertySnapshot('p1')).media).toEqual([]);
    await expect(store.loadPropertySnapshot('nope')).rejects.toThrow('Property not found');
  });
});
