import { describe, expect, test, vi } from 'vitest';
import { onDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';

describe('built-in e-mail templates', () => {
  test('a new database gets the four seeds, each signalled once it is open', async () => {
    const seen = vi.fn();
    const off = onDataChanged(seen);
    const store = await openStore();
    off();
    const names = (await store.getMarketingEmailTemplates()).map((t) => t.name).sort();
    expect(names).toEqual([
      'Cumpleaños - Familiar',
      'Escapada Romántica',
      'Repetidores - Gracias',
      'Última hora - Descuento',
    ]);
    expect(seen.mock.calls.filter((c) => c[0].entity === 'marketing_templates')).toHaveLength(4);
    const birthday = (await store.getMarketingEmailTemplates()).find(
      (t) => t.name === 'Cumpleaños - Familiar',
    )!;
    expect(JSON.parse(birthday.template_spec_json).body.text).toMatch(
      /^Hola \{\{nombre\}\},\n\nTodo el equipo/,
    );
  });

  test('a database with any template gets none; an emptied one is seeded again at its next open', async () => {
    const store = await openStore();
    await store.execute('DELETE FROM marketing_email_templates');
    await store.saveMarketingEmailTemplate({
      id: 'mine',
      name: 'Mía',
      template_spec_json: '{}',
      created_at: 1,
      updated_at: 1,
    });
    await store.load(await store.export());
    expect((await store.getMarketingEmailTemplates()).map((t) => t.id)).toEqual(['mine']);
    await store.execute('DELETE FROM marketing_email_templates');
    await store.load(await store.export());
    expect(await store.getMarketingEmailTemplates()).toHaveLength(4);
  });
});

describe('e-mail template writes', () => {
  test('duplicates append " (Copia)" to the name copied; a missing id changes nothing', async () => {
    const store = await openStore();
    await store.execute('DELETE FROM marketing_email_templates');
    await store.saveMarketingEmailTemplate({
      id: 'a',
      name: 'Verano',
      template_spec_json: '{"x":1}',
      created_at: 1,
      updated_at: 1,
    });
    await store.duplicateMarketingEmailTemplate('a');
    await store.duplicateMarketingEmailTemplate('a');
    const copy = (await store.getMarketingEmailTemplates()).find((t) => t.id !== 'a')!;
    await store.duplicateMarketingEmailTemplate(copy.id);
    await store.duplicateMarketingEmailTemplate('nobody');
    const all = await store.getMarketingEmailTemplates();
    expect(all.map((t) => t.name).sort()).toEqual([
      'Verano',
      'Verano (Copia)',
      'Verano (Copia)',
      'Verano (Copia) (Copia)',
    ]);
    expect(new Set(all.map((t) => t.template_spec_json))).toEqual(new Set(['{"x":1}']));
    expect(await store.getMarketingEmailTemplateById('nobody')).toBeNull();
    const seen = vi.fn();
    const off = onDataChanged(seen);
    await store.deleteMarketingEmailTemplate('a');
    off();
    expect(seen).toHaveBeenCalledWith(expect.objectContaining({ entity: 'marketing_templates' }));
  });

  test('saved replies come back newest first', async () => {
    const store = await openStore();
    await store.saveMarketingTemplate({ id: 'r1', name: 'Hola', subject: 'S1', body: 'B1', created_at: 1 });
    await store.saveMarketingTemplate({ id: 'r2', name: 'Adiós', subject: 'S2', body: 'B2', created_at: 2 });
    await store.saveMarketingTemplate({ id: 'r1', name: 'Hola!', subject: 'S1', body: 'B1', created_at: 1 });
    expect((await store.getMarketingTemplates()).map((t) => [t.id, t.name])).toEqual([
      ['r2', 'Adiós'],
      ['r1', 'Hola!'],
    ]);
  });
});

const campaign = {
  id: 'c1',
  type: 'birthday',
  name: 'Cumple',
  automation_level: 'manual',
  email_template_id: 'tpl',
  enabled: true,
  created_at: 5,
};

describe('campaigns, coupons and logs of the project', () => {
  test('are stamped with the project and read back only there', async () => {
    const store = await openStore('p1');
    await store.saveCampaign(campaign);
    await store.saveCoupon({
      id: 'k1',
      code: 'PROMO-AAAAA',
      discount_type: 'percentage',
      discount_value: 10,
      status: 'active',
      created_at: 1,
    });
    await store.saveMarketingEmailLog({
      id: 'l1',
      campaign_id: 'c1',
      to_email: 'a@b',
      status: 'SENT',
      created_at: 1,
    });
    await store.saveMarketingEmailLog({
      id: 'l2',
      campaign_id: 'c1',
      to_email: 'c@d',
      status: 'SENT',
      created_at: 9,
    });
    // rows of no project or of another project are never listed
    for (const project of [null, 'p2']) {
      await store.executeWithParams(
        "INSERT INTO marketing_campaigns (id, type, name, enabled, created_at, project_id) VALUES (?, 'seasonal', 'X', 1, 1, ?)",
        [`c-${project}`, project],
      );
      await store.executeWithParams(
        "INSERT INTO coupons (id, code, status, created_at, project_id) VALUES (?, 'PROMO-ZZZZZ', 'active', 1, ?)",
        [`k-${project}`, project],
      );
      await store.executeWithParams(
        "INSERT INTO marketing_email_logs (id, campaign_id, to_email, status, created_at, project_id) VALUES (?, 'c1', 'x', 'SENT', 99, ?)",
        [`l-${project}`, project],
      );
    }
    expect(await store.getCampaigns()).toEqual([
      expect.objectContaining({ id: 'c1', enabled: true, email_template_id: 'tpl', project_id: 'p1' }),
    ]);
    expect((await store.getCoupons()).map((c) => c.code)).toEqual(['PROMO-AAAAA']);
    expect((await store.getMarketingEmailLogs('c1')).map((l) => l.id)).toEqual(['l2', 'l1']);
    await expect(
      store.saveMarketingEmailLog({
        id: 'l1',
        campaign_id: 'c1',
        to_email: 'x',
        status: 'SENT',
        created_at: 2,
      }),
    ).rejects.toThrow(/UNIQUE|constraint/i);
    await store.saveCampaign({ ...campaign, enabled: false, email_template_id: null });
    expect(await store.getCampaigns()).toEqual([
      expect.objectContaining({ id: 'c1', enabled: false, email_template_id: null }),
    ]);
    await store.deleteCoupon('k1');
    expect(await store.getCoupons()).toEqual([]);
  });

  test('with no project open nothing written is ever listed', async () => {
    const store = await openStore(null);
    expect(store.getProjectScopeId()).toBeNull();
    await store.saveCampaign(campaign);
    await store.saveMarketingEmailLog({
      id: 'l1',
      campaign_id: 'c1',
      to_email: 'a@b',
      status: 'SENT',
      created_at: 1,
    });
    expect(await store.getCampaigns()).toEqual([]);
    expect(await store.getMarketingEmailLogs('c1')).toEqual([]);
    expect((await store.query('SELECT project_id FROM marketing_campaigns'))[0].project_id).toBeNull();
  });

  test('history of a store with no database is empty, other reads reject', async () => {
    const store = await openStore();
    await store.close();
    expect(await store.getMarketingEmailLogs('c1')).toEqual([]);
    await expect(store.getCampaigns()).rejects.toThrow('DB not ready/closed');
  });

  test('a database without the template column saves campaigns without it', async () => {
    const store = await openStore();
    await store.execute('ALTER TABLE marketing_campaigns DROP COLUMN email_template_id');
    await store.detectSchema();
    expect(store.schemaFlags.marketing_email_template_id).toBe(false);
    await store.saveCampaign(campaign);
    expect(await store.getCampaigns()).toEqual([expect.objectContaining({ id: 'c1', name: 'Cumple' })]);
  });
});

async function seedGuests(store: SQLiteStore) {
  const t = (id: string, fields: Record<string, unknown>) =>
    store.upsertRow('travelers', { id, nombre: id, project_id: 'p1', created_at: 1, ...fields });
  const b = (id: string, traveler: string, fields: Record<string, unknown>) =>
    store.upsertRow('bookings', {
      id,
      traveler_id: traveler,
      check_in: '2025-01-01',
      check_out: '2025-01-05',
      status: 'confirmed',
      total_price: 100,
      project_id: 'p1',
      ...fields,
    });
  await t('ana1', { email: 'Ana@Mail.com ' });
  await t('ana2', { email: '  ana@mail.COM' });
  await t('tel1', { telefono: '+34 600-111-222' });
  await t('tel2', { telefono: '34600111222' });
  await t('solo', {});
  await t('none', { project_id: null });
  await t('elsewhere', { project_id: 'p2' });
  await b('b1', 'ana1', { check_out: '2025-03-10', total_price: 200 });
  await b('b2', 'ana2', { check_out: '2025-07-02', total_price: null });
  await b('b3', 'ana2', { status: 'pending', check_out: '2026-01-01' });
  await b('b4', 'ana1', { status: 'cancelled' });
  await b('b5', 'tel1', { status: 'completed', check_out: '2024-12-31', total_price: 50.5 });
  await b('b6', 'tel2', { check_out: '2025-02-01', total_price: 10 });
  await b('b7', 'solo', { project_id: null });
  await b('b8', 'none', { check_out: '2025-09-09', total_price: 70 });
  await b('b9', 'solo', { check_out: '2025-04-04', total_price: 30 });
}

describe('guest marketing data', () => {
  test('merges the stays of every row of one guest', async () => {
    const store = await openStore('p1');
    await seedGuests(store);
    const byId = Object.fromEntries(
      (await store.getTravelersMarketingData()).map((g) => [
        g.id,
        [g.total_stays, g.last_checkout, g.total_spent],
      ]),
    );
    expect(byId).toEqual({
      // e-mail differing in case and blanks; a missing price counts 0; pending and cancelled never count
      ana1: [2, '2025-07-02', 200],
      ana2: [2, '2025-07-02', 200],
      // phone digits
      tel1: [2, '2025-02-01', 60.5],
      tel2: [2, '2025-02-01', 60.5],
      // own bookings only; a booking of no project is not counted
      solo: [1, '2025-04-04', 30],
      // a traveller of no project is listed
      none: [1, '2025-09-09', 70],
    });
    const none = (await store.getTravelersMarketingData()).find((g) => g.id === 'none')!;
    expect(none.nombre).toBe('none');
  });

  test.each([[['ana1']], [['tel2', 'solo']], [['none', 'missing']], [[]]])(
    'for the travellers %j, the figures the whole read gives them',
    async (ids) => {
      const store = await openStore('p1');
      await seedGuests(store);
      const whole = await store.getTravelersMarketingData();
      expect(await store.getTravelersMarketingData(ids)).toEqual(whole.filter((g) => ids.includes(g.id)));
    },
  );

  test('a guest without counted stays has zeros and no last check-out', async () => {
    const store = await openStore('p1');
    await store.upsertRow('travelers', { id: 'x', project_id: 'p1' });
    await store.upsertRow('bookings', { id: 'bx', traveler_id: 'x', status: 'pending', project_id: 'p1' });
    expect(await store.getTravelersMarketingData()).toEqual([
      expect.objectContaining({ id: 'x', total_stays: 0, last_checkout: null, total_spent: 0 }),
    ]);
  });
});
