import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';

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
});
