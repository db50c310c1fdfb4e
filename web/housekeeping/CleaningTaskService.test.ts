import { describe, expect, it } from 'vitest';
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { CleaningTaskService } from './CleaningTaskService';
import { URGENT_NOTE } from './records';

const DAY = '2026-03-15';

interface Fixture {
  /** [apartment, check_in, check_out, status?, deleted?] */
  bookings?: [string | null, string, string, string?, boolean?][];
  /** [apartment, check_in, check_out] */
  stays?: [string | null, string, string][];
  /** [apartment, due_date, status] */
  tasks?: [string, string, string][];
}

async function storeWith({ bookings = [], stays = [], tasks = [] }: Fixture): Promise<SQLiteStore> {
  const store = await openStore();
  let n = 0;
  for (const [apt, checkIn, checkOut, status = 'confirmed', deleted] of bookings) {
    await store.executeWithParams(
      'INSERT INTO bookings (id, apartment_id, check_in, check_out, status, deleted_at) VALUES (?, ?, ?, ?, ?, ?)',
      [`b${++n}`, apt, checkIn, checkOut, status, deleted ? 1 : null],
    );
  }
  for (const [apt, checkIn, checkOut] of stays) {
    await store.executeWithParams(
      'INSERT INTO stays (id, apartment_id, check_in, check_out) VALUES (?, ?, ?, ?)',
      [`s${++n}`, apt, checkIn, checkOut],
    );
  }
  for (const [apt, due, status] of tasks) {
    await store.saveCleaningTask({
      id: `t${++n}`,
      apartment_id: apt,
      due_date: due,
      status,
      created_at: 1,
      updated_at: 1,
    });
  }
  return store;
}

const tasksOf = async (store: SQLiteStore) =>
  (
    await store.query(
      'SELECT apartment_id, due_date, status, notes, booking_id FROM cleaning_tasks ORDER BY apartment_id, created_at',
    )
  ).map((r) => [r.apartment_id, r.due_date, r.status, r.notes, r.booking_id]);

describe('daily cleaning tasks', () => {
  it.each<[string, Fixture, [string, string | null][]]>([
    [
      'two bookings leaving one apartment make one task',
      {
        bookings: [
          ['a1', '2026-03-10', DAY],
          ['a1', '2026-03-12', DAY],
        ],
      },
      [['a1', null]],
    ],
    [
      'a stay and a booking leaving one apartment make one',
      { bookings: [['a1', '2026-03-10', DAY]], stays: [['a1', '2026-03-11', DAY]] },
      [['a1', null]],
    ],
    ['a stay alone makes one', { stays: [['a2', '2026-03-11', DAY]] }, [['a2', null]]],
    [
      'an apartment whose task for the day is done gets none',
      { bookings: [['a1', '2026-03-10', DAY]], tasks: [['a1', DAY, 'DONE']] },
      [],
    ],
    [
      'a task of another day does not count',
      { bookings: [['a1', '2026-03-10', DAY]], tasks: [['a1', '2026-03-14', 'DONE']] },
      [['a1', null]],
    ],
    [
      'a same-day arrival in the apartment marks it urgent',
      {
        bookings: [
          ['a1', '2026-03-10', DAY],
          ['a1', DAY, '2026-03-18', 'pending'],
        ],
      },
      [['a1', URGENT_NOTE]],
    ],
    [
      'an arrival in another apartment does not',
      {
        bookings: [
          ['a1', '2026-03-10', DAY],
          ['a2', DAY, '2026-03-18'],
        ],
      },
      [['a1', null]],
    ],
    [
      'a cancelled or deleted arrival does not',
      {
        bookings: [
          ['a1', '2026-03-10', DAY],
          ['a1', DAY, '2026-03-18', 'cancelled'],
          ['a1', DAY, '2026-03-19', 'confirmed', true],
        ],
      },
      [['a1', null]],
    ],
    [
      'a cancelled or deleted departure makes none',
      {
        bookings: [
          ['a1', '2026-03-10', DAY, 'cancelled'],
          ['a2', '2026-03-10', DAY, 'CANCELLED'],
          ['a3', '2026-03-10', DAY, 'confirmed', true],
        ],
      },
      [],
    ],
    [
      'blocks and pending bookings leave like any other',
      {
        bookings: [
          ['a1', '2026-03-10', DAY, 'blocked'],
          ['a2', '2026-03-10', DAY, 'pending'],
        ],
      },
      [
        ['a1', null],
        ['a2', null],
      ],
    ],
    [
      'an empty apartment id is ignored',
      {
        bookings: [
          ['', '2026-03-10', DAY],
          [null, '2026-03-10', DAY],
        ],
        stays: [['', '2026-03-10', DAY]],
      },
      [],
    ],
  ])('%s', async (_case, fixture, expected) => {
    const store = await storeWith(fixture);
    const before = (await tasksOf(store)).length;
    const created = await new CleaningTaskService(store).generateDailyTasks(DAY);
    expect(created).toBe(expected.length);
    const made = (await tasksOf(store)).filter((t) => t[1] === DAY && t[2] === 'PENDING');
    expect(made.map(([apt, , , notes]) => [apt, notes])).toEqual(expected);
    // generated tasks name no booking, and a plain one stores NULL notes, not ""
    for (const t of made) expect(t[4]).toBeNull();
    expect((await tasksOf(store)).length).toBe(before + expected.length);
  });

  it('a second run creates nothing, and runs at once create each task once', async () => {
    const bookings: Fixture['bookings'] = Array.from({ length: 30 }, (_, i) => [`a${i}`, '2026-03-10', DAY]);
    const store = await storeWith({ bookings });
    const service = new CleaningTaskService(store);
    // a page's loads close together: mount, a filter click, a save; another service too
    const counts = await Promise.all([
      service.generateDailyTasks(DAY),
      service.generateDailyTasks(DAY),
      new CleaningTaskService(store).generateDailyTasks(DAY),
    ]);
    expect(counts.reduce((a, b) => a + b)).toBe(30);
    expect(await service.generateDailyTasks(DAY)).toBe(0);
    const per = await store.query(
      'SELECT apartment_id, COUNT(*) AS n FROM cleaning_tasks GROUP BY apartment_id HAVING n > 1',
    );
    expect(per).toEqual([]);
    expect((await tasksOf(store)).length).toBe(30);
  });

  it('a day with nothing to create writes nothing', async () => {
    const store = await storeWith({ bookings: [['a1', '2026-03-10', DAY]], tasks: [['a1', DAY, 'PENDING']] });
    let writes = 0;
    store.setDirtyHook(() => writes++);
    expect(await new CleaningTaskService(store).generateDailyTasks(DAY)).toBe(0);
    expect(await new CleaningTaskService(store).generateDailyTasks('2026-03-16')).toBe(0);
    expect(writes).toBe(0);
  });

  it('completeTask signs a task off, and fails on an unknown id', async () => {
    const store = await storeWith({ tasks: [['a1', DAY, 'IN_PROGRESS']] });
    const service = new CleaningTaskService(store);
    const [task] = await service.getTasksForRange(DAY, DAY);
    await expect(service.completeTask('nope', 'Ana')).rejects.toThrow('Task not found');
    const before = Date.now();
    await service.completeTask(task!.id, 'Ana López');
    const done = await store.getCleaningTaskById(task!.id);
    expect(done).toMatchObject({ status: 'DONE', signature_name: 'Ana López', apartment_id: 'a1' });
    expect(done!.completed_at).toBeGreaterThanOrEqual(before);
    expect(done!.updated_at).toBe(done!.completed_at);
  });
});
