// The directory's reads in SQL against the same answers worked out in script over whole tables.
import { describe, expect, it } from 'vitest';
import { getGuestSignature, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { Traveler } from './store';
import { recurrenceOf } from './Travelers';

/** Recurrence counted over every booking object, as the page once did it. */
function recurrenceInScript(
  travelers: readonly Traveler[],
  bookings: readonly { traveler_id?: string | null }[],
) {
  const byId = new Map(travelers.map((t) => [t.id, t]));
  const bySignature = new Map<string, number>();
  const byOrphanId = new Map<string, number>();
  for (const b of bookings) {
    if (!b.traveler_id) continue;
    const owner = byId.get(b.traveler_id);
    if (owner) {
      const sig = getGuestSignature(owner);
      if (sig !== 'unknown') bySignature.set(sig, (bySignature.get(sig) ?? 0) + 1);
    } else byOrphanId.set(b.traveler_id, (byOrphanId.get(b.traveler_id) ?? 0) + 1);
  }
  return (t: Traveler) => {
    const sig = getGuestSignature(t);
    if (sig === 'unknown') return false;
    return (bySignature.get(sig) ?? 0) + (byId.has(t.id) ? 0 : (byOrphanId.get(t.id) ?? 0)) >= 2;
  };
}

// A small deterministic generator, so a failure shows the same rows again.
function rng(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

const PROJECTS = ['p1', 'p1', 'p1', 'p2', null];
const EMAILS = ['ana@x.es', ' ANA@x.es ', 'Ana@X.es', 'bea@y.com', '', null, 'ÉLODIE@Z.FR', 'élodie@z.fr'];
const PHONES = ['+34 600 111 222', '600111222', '(600) 111-222', '', null, '612 000 000', 'n/a'];
const NAMES = ['Ana', 'ana', 'Álvaro', 'Bea', '', null, 'Zoe'];

async function seed(store: SQLiteStore, size: { travelers: number; bookings: number; stays: number }) {
  const r = rng(7);
  const pick = <T>(xs: readonly T[]): T => xs[Math.floor(r() * xs.length)]!;
  const travelerIds = Array.from({ length: size.travelers }, (_, i) => `t${i}`);
  // ids that no traveller holds, some of them held by several bookings
  const linkTo = () =>
    r() < 0.8 ? pick(travelerIds) : pick([null, '', 'ghost-1', 'ghost-2', `ghost-${Math.floor(r() * 50)}`]);
  await store.transaction((tx) => {
    for (const id of travelerIds) {
      const email = r() < 0.5 ? pick(EMAILS) : r() < 0.5 ? `g${Math.floor(r() * 400)}@mail.es` : null;
      const phone = r() < 0.5 ? pick(PHONES) : null;
      tx.executeRepeated(
        'INSERT INTO travelers (id, nombre, apellidos, email, telefono, project_id, needs_document) VALUES (?, ?, ?, ?, ?, ?, 0)',
        [id, pick(NAMES), pick(['García', null, '']), email, phone, pick(PROJECTS)],
      );
    }
    for (let i = 0; i < size.bookings; i++) {
      tx.executeRepeated(
        'INSERT INTO bookings (id, traveler_id, check_in, check_out, status, event_kind, project_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [
          `b${i}`,
          linkTo(),
          `2026-0${1 + Math.floor(r() * 9)}-1${Math.floor(r() * 9)}`,
          '2026-10-01',
          pick(['CONFIRMED', 'CANCELLED', 'cancelled', 'PENDING', null]),
          pick(['BOOKING', 'BLOCK', null]),
          pick(PROJECTS),
        ],
      );
    }
    for (let i = 0; i < size.stays; i++) {
      // few distinct days, so many stays share a check-in
      tx.executeRepeated(
        'INSERT INTO stays (id, traveler_id, apartment_id, check_in, check_out, source, project_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        [
          `s${size.stays - i}`,
          linkTo(),
          pick(['a1', '', null]),
          r() < 0.05 ? null : `2026-0${1 + Math.floor(r() * 3)}-0${1 + Math.floor(r() * 3)}`,
          pick(['2026-05-01', null]),
          pick(['CSV', 'SCAN', null]),
          pick(PROJECTS),
        ],
      );
    }
  });
}

/** The plan of every statement the store sends while `read` runs. */
async function plansOf(store: SQLiteStore, read: () => Promise<unknown>): Promise<string[]> {
  const sent: { sql: string; params: readonly unknown[] }[] = [];
  const query = store.query.bind(store);
  store.query = (sql: string, params: readonly unknown[] = []) => {
    sent.push({ sql, params });
    return query(sql, params);
  };
  await read();
  store.query = query;
  const plans = [];
  for (const { sql, params } of sent)
    plans.push((await query(`EXPLAIN QUERY PLAN ${sql}`, params)).map((r) => String(r.detail)).join('\n'));
  return plans;
}

describe('the directory reads in SQL', () => {
  it('give the same history rows, names and recurring guests as the whole tables filtered in script', async () => {
    const store = await openStore('p1');
    await seed(store, { travelers: 3000, bookings: 5000, stays: 3000 });

    const [travelers, stays, bookings] = await Promise.all([
      store.getTravelers(),
      store.getStays(),
      store.getBookings(),
    ]);
    const names = new Map(travelers.map((t) => [t.id, `${t.nombre ?? ''} ${t.apellidos ?? ''}`]));
    const historyInScript = stays.map((s) => ({
      id: s.id,
      traveler_name: names.get(s.traveler_id) ?? '',
      check_in: s.check_in,
      check_out: s.check_out,
      source: s.source,
      apartment_id: s.apartment_id,
    }));
    expect(await store.getStayHistory()).toEqual(historyInScript);

    const counts = await store.countBookingsByTraveler();
    const fromSql = recurrenceOf(travelers, counts);
    const inScript = recurrenceInScript(travelers, bookings);
    // every traveller on file, including other projects' (the card of one such traveller asks too)
    const everyone = (await store.query('SELECT id FROM travelers')).map((r) => String(r.id));
    const cards = await Promise.all(everyone.map((id) => store.getTravelerById(id)));
    const judged = cards.map((t) => [t!.id, fromSql(t!)]);
    expect(judged).toEqual(cards.map((t) => [t!.id, inScript(t!)]));
    // the data hold both answers, so an always-false reading would not pass
    expect(new Set(judged.map(([, v]) => v))).toEqual(new Set([true, false]));
  });

  it('history ties on check-in keep the stored order; counts skip empty links', async () => {
    const store = await openStore('p1');
    await store.execute(
      `INSERT INTO travelers (id, nombre, apellidos, project_id) VALUES ('t1', 'Ana', NULL, 'p1'), ('t2', 'Bea', 'Ruiz', 'p2');
       INSERT INTO stays (id, traveler_id, check_in, project_id) VALUES
         ('z', 't1', '2026-01-01', 'p1'), ('a', 't2', '2026-01-01', NULL), ('m', 'gone', '2026-02-01', 'p1'),
         ('x', 't1', '2026-03-01', 'p2');
       INSERT INTO bookings (id, traveler_id, project_id) VALUES
         ('b1', 't1', 'p1'), ('b2', 't1', NULL), ('b3', 't1', 'p2'), ('b4', '', 'p1'), ('b5', NULL, 'p1');`,
    );
    expect((await store.getStayHistory()).map((s) => [s.id, s.traveler_name])).toEqual([
      ['m', ''],
      ['z', 'Ana '],
      ['a', ''],
    ]);
    expect([...(await store.countBookingsByTraveler())]).toEqual([['t1', 2]]);
  });

  it.each<[string, (store: SQLiteStore) => Promise<unknown>]>([
    ['the stay history', (store) => store.getStayHistory()],
    ['the bookings counted per traveller', (store) => store.countBookingsByTraveler()],
  ])('%s is searched through an index, no table scanned', async (_name, read) => {
    const store = await openStore('p1');
    const plans = await plansOf(store, () => read(store));
    expect(plans.length).toBeGreaterThan(0);
    for (const plan of plans) {
      expect(plan).toMatch(/SEARCH/);
      expect(plan).not.toMatch(/\bSCAN\b/);
    }
  });
});
