import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import type { TravelerInput } from './store';

describe('travellers', () => {
  it('lists this project and unowned rows by name; finds any project by id', async () => {
    const store = await openStore('p1');
    await store.executeWithParams(
      `INSERT INTO travelers (id, nombre, project_id, needs_document) VALUES
        ('t1', 'Marta', 'p1', 1), ('t2', 'Ana', NULL, 0), ('t3', 'Bea', 'p2', 1), ('t4', 'Carla', 'p1', 2)`,
    );
    const list = await store.getTravelers();
    expect(list.map((t) => [t.id, t.needs_document])).toEqual([
      ['t2', false],
      ['t4', false],
      ['t1', true],
    ]);
    expect(await store.getTravelerById('t3')).toMatchObject({ nombre: 'Bea', needs_document: true });
    expect(await store.getTravelerById('nope')).toBeNull();
  });

  it.each<[string, TravelerInput, Record<string, unknown>]>([
    [
      'empty texts are NULL, type defaults to DNI, flag false',
      { id: 'a', nombre: 'Ana', documento: '', tipo_documento: '', email: '' },
      { documento: null, tipo_documento: 'DNI', email: null, needs_document: false, total_stays: 0 },
    ],
    [
      'given values and the flag as stored',
      { id: 'b', nombre: 'Bea', documento: 'X1234567L', tipo_documento: 'PASAPORTE', needs_document: true },
      { documento: 'X1234567L', tipo_documento: 'PASAPORTE', needs_document: true },
    ],
    [
      'project is always the open one',
      { id: 'c', nombre: 'Cris', project_id: 'other' },
      { project_id: 'p1', traveler_key: null },
    ],
  ])('save: %s', async (_name, input, expected) => {
    const store = await openStore('p1');
    await store.saveTraveler(input);
    const back = await store.getTravelerById(input.id!);
    expect(back).toMatchObject(expected);
    expect(typeof back?.created_at).toBe('number');
  });

  it('gives a new traveller a UUID the caller sees', async () => {
    const store = await openStore('p1');
    const record: TravelerInput = { nombre: 'Nuevo' };
    await store.saveTraveler(record);
    expect(record.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect((await store.getTravelerById(record.id!))?.nombre).toBe('Nuevo');
  });

  it('re-saving a traveller keeps their conversations; deleting takes them', async () => {
    const store = await openStore('p1');
    await store.saveTraveler({ id: 't1', nombre: 'Ana' });
    await store.executeWithParams(
      "INSERT INTO conversations (id, traveler_id, subject) VALUES ('c1', 't1', 'Llegada')",
    );
    await store.executeWithParams(
      "INSERT INTO messages (id, conversation_id, body) VALUES ('m1', 'c1', 'Hola')",
    );
    await store.saveTraveler({ id: 't1', nombre: 'Ana María', documento: '12345678Z' });
    expect((await store.getTravelerById('t1'))?.nombre).toBe('Ana María');
    expect(await store.query('SELECT id FROM messages')).toEqual([{ id: 'm1' }]);
    await store.deleteTraveler('t1');
    expect(await store.query('SELECT id FROM conversations')).toEqual([]);
  });

  it('a traveller key another traveller holds fails the save and keeps both rows', async () => {
    const store = await openStore('p1');
    await store.saveTraveler({ id: 't1', nombre: 'Ana', traveler_key: 'K1' });
    await store.executeWithParams("INSERT INTO conversations (id, traveler_id) VALUES ('c1', 't1')");
    await store.saveTraveler({ id: 't2', nombre: 'Bea' });
    await expect(store.saveTraveler({ id: 't2', nombre: 'Bea', traveler_key: 'K1' })).rejects.toThrow(
      /UNIQUE/,
    );
    expect((await store.getTravelers()).map((t) => [t.id, t.traveler_key])).toEqual([
      ['t1', 'K1'],
      ['t2', null],
    ]);
    expect(await store.query('SELECT id FROM conversations')).toEqual([{ id: 'c1' }]);
  });
});

describe('stays', () => {
  it('are scoped to the open project; by traveller in any project, newest first', async () => {
    const store = await openStore('p1');
    await store.saveStay({ id: 's1', traveler_id: 't1', check_in: '2026-05-01', source: 'CHECKIN_SCAN' });
    await store.saveStay({ id: 's2', traveler_id: 't1', check_in: '2026-06-01', apartment_id: 'a1' });
    await store.executeWithParams(
      "INSERT INTO stays (id, traveler_id, check_in, project_id) VALUES ('s3', 't1', '2026-07-01', 'p2')",
    );
    expect((await store.getStays()).map((s) => s.id)).toEqual(['s2', 's1']);
    expect((await store.getStaysByTravelerId('t1')).map((s) => s.id)).toEqual(['s3', 's2', 's1']);
    expect((await store.getStays())[1]).toMatchObject({ project_id: 'p1', import_batch_id: null });
  });
});

describe('locators, tokens and requests', () => {
  it('read back null without a row or with an empty value', async () => {
    const store = await openStore('p1');
    await store.executeWithParams(
      "INSERT INTO booking_locators (booking_id, locator) VALUES ('b2', ''); INSERT INTO checkin_tokens (booking_id, token) VALUES ('b2', '')",
    );
    for (const id of ['b1', 'b2']) {
      expect(await store.getBookingLocator(id)).toBeNull();
      expect(await store.getCheckInToken(id)).toBeNull();
    }
  });

  it('a locator or token another booking holds fails the save and keeps that booking', async () => {
    const store = await openStore('p1');
    await store.saveBookingLocator('b1', 'VN-2605-AAAAAA');
    await store.saveCheckInToken('b1', '0123456789abcdef');
    await expect(store.saveBookingLocator('b2', 'VN-2605-AAAAAA')).rejects.toThrow(/UNIQUE/);
    await expect(store.saveCheckInToken('b2', '0123456789abcdef')).rejects.toThrow(/UNIQUE/);
    expect(await store.getBookingLocator('b1')).toBe('VN-2605-AAAAAA');
    expect(await store.getCheckInToken('b1')).toBe('0123456789abcdef');
    // its own row is updated in place
    await store.saveBookingLocator('b1', 'VN-2605-BBBBBB');
    expect(await store.getBookingLocator('b1')).toBe('VN-2605-BBBBBB');
  });

  it('requests store empty values as NULL and take the open project when they carry none', async () => {
    const store = await openStore('p1');
    await store.saveCheckInRequest({
      id: 'b1',
      booking_id: 'b1',
      status: 'PENDING',
      locator: '',
      token: '',
      created_at: 5,
    });
    await store.saveCheckInRequest({ id: 'b2', booking_id: 'b2', status: 'SENT', project_id: 'p2' });
    expect(await store.getCheckInRequests()).toEqual([
      {
        id: 'b1',
        booking_id: 'b1',
        status: 'PENDING',
        locator: null,
        token: null,
        sent_at: null,
        completed_at: null,
        created_at: 5,
        project_id: 'p1',
      },
    ]);
  });
});
