// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SQLiteStore, type Row } from '../store';
import { openStore } from '../store/test-helpers';
import { CLEANERS, demoGenerator, GIVEN_NAMES, SURNAMES, seededRandom } from './demo-generator';
import { ProjectManager } from './ProjectManager';
import { memoryLibrary } from './test-helpers';

const DAY = 86_400_000;
const dateIn = (now: number, n: number) => new Date(now + n * DAY).toISOString().slice(0, 10);
const daysBetween = (a: string, b: string) => Math.round((Date.parse(b) - Date.parse(a)) / DAY);

const stores: SQLiteStore[] = [];
afterEach(async () => {
  vi.restoreAllMocks();
  while (stores.length) await stores.pop()!.close();
});

async function generated(seed: number) {
  const store = await openStore('demo_project');
  stores.push(store);
  const progress: string[] = [];
  const before = Date.now();
  await demoGenerator(store, (t) => progress.push(t), seededRandom(seed));
  const all = (table: string) => store.query(`SELECT * FROM ${table} ORDER BY rowid`);
  return {
    store,
    progress,
    now: before,
    travelers: await all('travelers'),
    bookings: await all('bookings'),
    movements: await store.query(
      "SELECT * FROM accounting_movements WHERE id LIKE 'mv_demo_%' ORDER BY rowid",
    ),
    conversations: await all('conversations'),
    messages: await all('messages'),
    cleaning: await all('cleaning_tasks'),
    issues: await all('maintenance_issues'),
  };
}

const inRange = (n: number, a: number, b: number) => n >= a && n <= b;

describe('demo generator', () => {
  it.each([1, 7, 42, 2024])('seed %i: counts, ids and every fixed row as specified', async (seed) => {
    const run = await generated(seed);
    const { travelers, bookings, movements, conversations, messages, issues } = run;
    expect(run.progress).toEqual([
      'Iniciando transacción...',
      'Generando propiedades y apartamentos...',
      'Insertando viajeros...',
      'Insertando reservas...',
      'Insertando contabilidad...',
      'Generando conversaciones y mensajes...',
      'Generando tareas de limpieza...',
      'Generando incidencias de mantenimiento...',
      'Finalizando...',
    ]);
    expect(inRange(travelers.length, 80, 200)).toBe(true);
    expect(travelers.map((t) => t.id)).toEqual(travelers.map((_t, k) => `trav_${k}`));
    expect(inRange(bookings.length, 40, 60)).toBe(true);
    expect(bookings.map((b) => b.id)).toEqual(bookings.map((_b, k) => `bk_demo_${k}`));
    expect(inRange(movements.length, 100, 200)).toBe(true);
    expect(inRange(conversations.length, 10, 15)).toBe(true);
    expect(issues.map((i) => i.id)).toEqual([...Array(10).keys()].map((k) => `maint_demo_${k}`));

    expect(
      await run.store.query(
        "SELECT id, name, property_id, color FROM apartments WHERE id LIKE 'apt_demo_%' ORDER BY id",
      ),
    ).toEqual([
      { id: 'apt_demo_1', name: 'Suite Azul', property_id: 'prop_demo_1', color: '#3b82f6' },
      { id: 'apt_demo_2', name: 'Loft Industrial', property_id: 'prop_demo_1', color: '#64748b' },
      { id: 'apt_demo_3', name: 'Ático Terraza', property_id: 'prop_demo_1', color: '#eab308' },
      { id: 'apt_demo_4', name: 'Apartamento Playa', property_id: 'prop_demo_2', color: '#06b6d4' },
      { id: 'apt_demo_5', name: 'Studio Garden', property_id: 'prop_demo_2', color: '#22c55e' },
    ]);
    expect(
      await run.store.query(
        "SELECT id, name, timezone, currency FROM properties WHERE id LIKE 'prop_demo_%' ORDER BY id",
      ),
    ).toEqual([
      { id: 'prop_demo_1', name: 'El Almenor del Viajero', timezone: 'Europe/Madrid', currency: 'EUR' },
      { id: 'prop_demo_2', name: 'Sea View Suites', timezone: 'Europe/Madrid', currency: 'EUR' },
    ]);
    expect(
      await run.store.query(
        'SELECT id, type, name, automation_level, enabled FROM marketing_campaigns ORDER BY id',
      ),
    ).toEqual([
      { id: 'cmp_demo_1', type: 'seasonal', name: 'Oferta Verano', automation_level: 'manual', enabled: 0 },
      {
        id: 'cmp_demo_2',
        type: 'birthday',
        name: 'Felicitación Cumpleaños',
        automation_level: 'automatic',
        enabled: 1,
      },
    ]);
    const [site] = await run.store.query("SELECT * FROM web_sites WHERE id = 'web_demo_1'");
    expect(site).toMatchObject({ subdomain: 'demo-varnelo', is_published: 1, property_id: 'prop_demo_1' });
    expect(String(site.public_token)).toMatch(/^[0-9a-f]{48}$/);
    expect(JSON.parse(String(site.property_ids_json))).toEqual(['prop_demo_1', 'prop_demo_2']);
    const settings = await run.store.getSettings();
    expect(settings).toMatchObject({ business_name: 'Varnelo Demo', default_currency: 'EUR' });

    // Messages alternate, numbered per conversation.
    for (const conv of conversations) {
      const own = messages.filter((m) => m.conversation_id === conv.id);
      expect(inRange(own.length, 2, 5)).toBe(true);
      own.forEach((m, j) => {
        expect(m.id).toBe(`${String(conv.id).replace('conv_', 'msg_')}_${j}`);
        expect(m.direction).toBe(j % 2 === 0 ? 'INBOUND' : 'OUTBOUND');
      });
      const first = bookings.find((b) => b.traveler_id === conv.traveler_id);
      expect(conv.booking_id ?? null).toBe(first?.id ?? null);
      expect(conv.subject).toBe(first ? `Reserva ${String(first.id)}` : 'Consulta general');
    }
  });

  it.each([3, 11, 99])(
    'seed %i: bookings, cancellations and cleaning tasks keep their rules',
    async (seed) => {
      const { bookings, cleaning, now } = await generated(seed);
      const today = dateIn(now, 0);
      for (const [k, b] of bookings.entries()) {
        const s = daysBetween(today, String(b.check_in));
        const nights = daysBetween(String(b.check_in), String(b.check_out));
        expect(inRange(nights, 2, 7)).toBe(true);
        if (k < 5) {
          expect(inRange(s, 1, 14), `first booking ${k}`).toBe(true);
          expect(b.status).toBe('confirmed');
        } else expect(inRange(s, -365, 90)).toBe(true);
        if (s <= 30) expect(b.status).toBe('confirmed');
        expect(['confirmed', 'cancelled']).toContain(b.status);
        expect(Number(b.total_price) % nights).toBe(0);
        expect(inRange(Number(b.total_price) / nights, 80, 150)).toBe(true);
      }
      const confirmed = bookings.filter((b) => b.status === 'confirmed');
      expect(cleaning.map((t) => t.id)).toEqual(confirmed.map((b) => `cl_demo_${String(b.id)}`));
      for (const task of cleaning) {
        const booking = confirmed.find((b) => b.id === task.booking_id)!;
        expect(task.due_date).toBe(booking.check_out);
        expect(task.status).toBe(
          Date.parse(`${String(booking.check_out)}T00:00:00Z`) < now ? 'DONE' : 'PENDING',
        );
        expect(CLEANERS).toContain(task.assigned_to);
      }
    },
  );

  it('makes foreign travellers without address and with a passport, Spanish ones with both, all with invented names', async () => {
    const { travelers } = await generated(5);
    const foreign = travelers.filter((t) => t.nacionalidad !== 'ES');
    const spanish = travelers.filter((t) => t.nacionalidad === 'ES');
    expect(foreign.length).toBeGreaterThan(0);
    expect(spanish.length).toBeGreaterThan(0);
    for (const t of foreign) {
      expect([t.provincia, t.localidad, t.cp, t.direccion]).toEqual([null, null, null, null]);
      expect(t.documento).toMatch(/^PASS\d{6}$/);
      expect(t.tipo_documento).toBe('PASAPORTE');
    }
    for (const t of spanish) {
      expect(t.documento).toMatch(/^\d{8}X$/);
      expect(t.telefono).toMatch(/^\+34600\d{6}$/);
      expect(t.direccion).toMatch(/^Calle Mayor, \d+$/);
    }
    for (const t of travelers as Row[]) {
      expect(GIVEN_NAMES).toContain(t.nombre);
      const [a, b] = String(t.apellidos).split(' ');
      expect(SURNAMES).toContain(a);
      expect(SURNAMES).toContain(b);
    }
    expect(GIVEN_NAMES).toHaveLength(12);
    expect(SURNAMES).toHaveLength(10);
    expect(new Set(GIVEN_NAMES).size).toBe(12);
  });

  it('repeats the same business for the same seed', async () => {
    const strip = (rows: Row[]) => rows.map(({ created_at: _c, updated_at: _u, ...rest }) => rest);
    const a = await generated(77);
    const b = await generated(77);
    expect(strip(a.bookings)).toEqual(strip(b.bookings));
    expect(a.travelers.map((t) => t.nombre)).toEqual(b.travelers.map((t) => t.nombre));
  });
});

describe('the demo project', () => {
  beforeEach(() => localStorage.clear());

  it('is opened with the generated business', async () => {
    const { lib, records } = memoryLibrary();
    const pm = new ProjectManager({ persistence: lib, demoGenerator, isDesktop: () => false });
    const progress: string[] = [];
    await pm.createDemoProject((t) => progress.push(t));
    expect(pm.getCurrentMode()).toBe('demo');
    expect(records.has('demo_project')).toBe(true);
    const [{ c }] = await pm.getStore().query("SELECT COUNT(*) AS c FROM bookings WHERE id LIKE 'bk_demo_%'");
    expect(Number(c)).toBeGreaterThanOrEqual(40);
    expect(progress).toContain('Insertando reservas...');
    await pm.closeProject();
  });

  it('is not left behind when a step fails half way', async () => {
    const { lib, records } = memoryLibrary();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = async (store: SQLiteStore, onProgress?: (t: string) => void) => {
      store.saveConversation = () => Promise.reject(new Error('disk full'));
      await demoGenerator(store, onProgress, seededRandom(1));
    };
    const pm = new ProjectManager({ persistence: lib, demoGenerator: failing, isDesktop: () => false });
    await expect(pm.createDemoProject()).rejects.toThrow('disk full');
    expect(records.size).toBe(0);
    expect(pm.isProjectLoaded()).toBe(false);
    expect(pm.getStore().isReady()).toBe(false);
  });
});
