// The demo business: two properties with five apartments and a randomly varied year of
// guests, bookings, accounts, conversations and housekeeping, written through the store's own
// saves. It runs on the fresh database the demo project prepares, which is dropped when any
// step fails, so a failed run leaves nothing behind.
import { logger, type SQLiteStore } from '../store';
import { generatePublicToken } from '../website';

const DAY = 86_400_000;
const HOUR = 3_600_000;

/** A uniform draw in [0, 1). */
export type RandomSource = () => number;

/** A small seedable source (mulberry32), for runs that must repeat. */
export function seededRandom(seed: number): RandomSource {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

// Invented names, put together from syllables, so that no demo guest is a real person.
const GIVEN_HEADS = ['Al', 'Be', 'Cor', 'Da', 'El', 'Fe', 'Gal', 'Ir', 'Lu', 'Mar', 'Nel', 'Or'];
const GIVEN_TAILS = ['vina', 'ruel', 'idia', 'meno', 'sira', 'bano'];
const SURNAME_HEADS = ['Valde', 'Mora', 'Cast', 'Fuen', 'Ribe', 'Olme', 'Sala', 'Teje', 'Gand', 'Bel'];
const SURNAME_TAILS = ['rrego', 'lindo', 'ajal', 'tesca', 'ruela'];

export const GIVEN_NAMES: readonly string[] = GIVEN_HEADS.map(
  (h, i) => h + GIVEN_TAILS[i % GIVEN_TAILS.length],
);
export const SURNAMES: readonly string[] = SURNAME_HEADS.map(
  (h, i) => h + SURNAME_TAILS[i % SURNAME_TAILS.length],
);
export const CLEANERS: readonly string[] = [GIVEN_NAMES[1], GIVEN_NAMES[4], GIVEN_NAMES[9]];

const NATIONALITIES = ['ES', 'ES', 'ES', 'ES', 'FR', 'DE', 'UK', 'US', 'IT'];
const PLACES: ReadonlyArray<readonly [province: string, town: string, postcode: string]> = [
  ['Madrid', 'Madrid', '28001'],
  ['Barcelona', 'Barcelona', '08001'],
  ['Valencia', 'Valencia', '46001'],
  ['Sevilla', 'Sevilla', '41001'],
  ['Málaga', 'Málaga', '29001'],
  ['Alicante', 'Alicante', '03001'],
  ['Granada', 'Granada', '18001'],
  ['Baleares', 'Palma', '07001'],
  ['Las Palmas', 'Las Palmas', '35001'],
  ['Vizcaya', 'Bilbao', '48001'],
];
const SOURCES = ['Airbnb', 'Booking.com', 'Directo', 'Expedia'];
const EXPENSE_CATEGORIES = ['Limpieza', 'Mantenimiento', 'Suministros', 'Impuestos'];
const GUEST_MESSAGES = [
  '¡Hola! ¿A qué hora podemos entrar?',
  '¿Tenéis secador de pelo en el apartamento?',
  'Todo perfecto, muchas gracias por la atención.',
  'Hola, ¿cómo puedo llegar desde el aeropuerto?',
  'Me gustaría cancelar mi reserva si es posible.',
  '¿Hay parking gratuito cerca?',
  'Gracias por la recomendación del restaurante!',
];
const ISSUE_TITLES = [
  'Grifo gotea',
  'Bombilla fundida',
  'Mando TV no funciona',
  'Aire acondicionado ruidoso',
  'Puerta terraza encalla',
];
const HOST_REPLY = 'Hola, claro que sí. Te ayudamos en lo que necesites.';
/** Reserved for examples: no mail ever leaves for it. */
const EXAMPLE_DOMAIN = 'example.com';

const PROPERTIES = [
  {
    id: 'prop_demo_1',
    name: 'El Almenor del Viajero',
    description: 'Apartamentos con encanto en el centro histórico.',
  },
  { id: 'prop_demo_2', name: 'Sea View Suites', description: 'Vistas al mar y tranquilidad garantizada.' },
];
const APARTMENTS = [
  { id: 'apt_demo_1', name: 'Suite Azul', color: '#3b82f6', property_id: 'prop_demo_1' },
  { id: 'apt_demo_2', name: 'Loft Industrial', color: '#64748b', property_id: 'prop_demo_1' },
  { id: 'apt_demo_3', name: 'Ático Terraza', color: '#eab308', property_id: 'prop_demo_1' },
  { id: 'apt_demo_4', name: 'Apartamento Playa', color: '#06b6d4', property_id: 'prop_demo_2' },
  { id: 'apt_demo_5', name: 'Studio Garden', color: '#22c55e', property_id: 'prop_demo_2' },
];

type Arg<K extends keyof SQLiteStore> = SQLiteStore[K] extends (arg: infer A, ...rest: never[]) => unknown
  ? A
  : never;

/**
 * Fills `store` (a fresh database) with the demo business. `random` replaces the uniform
 * source, so a seeded run repeats. Fails with the error of the first failing write.
 */
export async function demoGenerator(
  store: SQLiteStore,
  onProgress?: (text: string) => void,
  random: RandomSource = Math.random,
): Promise<void> {
  const say = (text: string) => onProgress?.(text);
  const now = Date.now();
  const rand = (a: number, b: number) => a + Math.floor(random() * (b - a + 1));
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const date = (n: number) => new Date(now + n * DAY).toISOString().slice(0, 10);

  try {
    say('Iniciando transacción...');
    say('Generando propiedades y apartamentos...');
    for (const p of PROPERTIES) {
      await store.saveProperty({
        ...p,
        timezone: 'Europe/Madrid',
        currency: 'EUR',
        is_active: true,
        created_at: now,
      } as Arg<'saveProperty'>);
    }
    for (const a of APARTMENTS) {
      await store.saveApartment({ ...a, is_active: true, created_at: now } as Arg<'saveApartment'>);
    }

    say('Insertando viajeros...');
    const travelerCount = rand(80, 200);
    const travelerIds: string[] = [];
    for (let k = 0; k < travelerCount; k++) {
      const id = `trav_${k}`;
      const nacionalidad = pick(NATIONALITIES);
      const spanish = nacionalidad === 'ES';
      const nombre = pick(GIVEN_NAMES);
      const apellidos = `${pick(SURNAMES)} ${pick(SURNAMES)}`;
      const telefono = spanish
        ? `+34600${rand(100000, 999999)}`
        : `+${rand(1, 99)} ${rand(1000000, 9999999)}`;
      const documento = spanish ? `${rand(10000000, 99999999)}X` : `PASS${rand(100000, 999999)}`;
      const place = spanish ? pick(PLACES) : null;
      const address = place
        ? {
            provincia: place[0],
            localidad: place[1],
            cp: place[2],
            direccion: `Calle Mayor, ${rand(1, 100)}`,
          }
        : {};
      const created_at = now - rand(0, 365) * DAY;
      const total_stays = rand(0, 5);
      const needs_document = random() < 0.2;
      await store.saveTraveler({
        id,
        nombre,
        apellidos,
        email: `traveler${k}@${EXAMPLE_DOMAIN}`,
        telefono,
        tipo_documento: spanish ? 'DNI' : 'PASAPORTE',
        documento,
        nacionalidad,
        ...address,
        created_at,
        updated_at: now,
        total_stays,
        needs_document,
      } as Arg<'saveTraveler'>);
      travelerIds.push(id);
    }

    say('Insertando reservas...');
    const bookingCount = rand(40, 60);
    const bookings: Array<{
      id: string;
      apartment_id: string;
      traveler_id: string;
      check_out: string;
      status: string;
    }> = [];
    for (let k = 0; k < bookingCount; k++) {
      const id = `bk_demo_${k}`;
      const apartment = pick(APARTMENTS);
      const traveler_id = pick(travelerIds);
      const s = k < 5 ? rand(1, 14) : rand(-365, 90);
      const nights = rand(2, 7);
      const guests = rand(1, 4);
      const total_price = nights * rand(80, 150);
      const status = s > 30 && random() < 0.1 ? 'cancelled' : 'confirmed';
      const payment_status = s < 0 || random() > 0.5 ? 'PAID' : 'PENDING';
      const source = pick(SOURCES);
      const created_at = now - rand(1, 60) * DAY;
      const check_out = date(s + nights);
      await store.saveBooking({
        id,
        property_id: apartment.property_id,
        apartment_id: apartment.id,
        traveler_id,
        check_in: date(s),
        check_out,
        status,
        total_price,
        guests,
        source,
        created_at,
        payment_status,
      } as Arg<'saveBooking'>);
      bookings.push({ id, apartment_id: apartment.id, traveler_id, check_out, status });
    }

    say('Insertando contabilidad...');
    const movementCount = rand(100, 200);
    for (let k = 0; k < movementCount; k++) {
      const income = random() > 0.3;
      const apartment = pick(APARTMENTS);
      const amount = rand(30, 400);
      const day = date(rand(-180, 0));
      await store.saveMovement({
        id: `mv_demo_${k}`,
        date: day,
        type: income ? 'income' : 'expense',
        category: income ? 'Alojamiento' : pick(EXPENSE_CATEGORIES),
        concept: income ? 'Reserva Demo' : 'Gasto General',
        apartment_id: apartment.id,
        amount_gross: amount,
        amount_net: income ? amount * 0.85 : amount,
        commission: income ? amount * 0.15 : 0,
        vat: 0,
        payment_method: 'Transferencia',
        accounting_bucket: income ? 'A' : 'B',
        created_at: now,
      } as Arg<'saveMovement'>);
    }

    say('Generando conversaciones y mensajes...');
    const conversationCount = rand(10, 15);
    for (let k = 0; k < conversationCount; k++) {
      const traveler_id = pick(travelerIds);
      const booking = bookings.find((b) => b.traveler_id === traveler_id);
      const bookingRow = booking ? APARTMENTS.find((a) => a.id === booking.apartment_id) : undefined;
      const id = `conv_demo_${k}`;
      const last_message_at = now - rand(0, 5) * HOUR;
      const unread_count = random() > 0.7 ? 1 : 0;
      await store.saveConversation({
        id,
        traveler_id,
        booking_id: booking?.id ?? null,
        property_id: bookingRow?.property_id ?? null,
        subject: booking ? `Reserva ${booking.id}` : 'Consulta general',
        status: 'OPEN',
        last_message_at,
        last_message_preview: 'Hola, tengo una pregunta...',
        unread_count,
        tags_json: '[]',
        created_at: now - 5 * DAY,
        updated_at: now,
      } as Arg<'saveConversation'>);
      const messageCount = rand(2, 5);
      for (let j = 0; j < messageCount; j++) {
        const inbound = j % 2 === 0;
        await store.saveMessage({
          id: `msg_demo_${k}_${j}`,
          conversation_id: id,
          direction: inbound ? 'INBOUND' : 'OUTBOUND',
          channel: 'AIRBNB',
          status: 'READ',
          body: inbound ? pick(GUEST_MESSAGES) : HOST_REPLY,
          content_type: 'text/plain',
          created_at: now - (5 - j) * 6 * HOUR,
        } as Arg<'saveMessage'>);
      }
    }

    say('Generando tareas de limpieza...');
    for (const booking of bookings) {
      if (booking.status !== 'confirmed') continue;
      await store.saveCleaningTask({
        id: `cl_demo_${booking.id}`,
        apartment_id: booking.apartment_id,
        booking_id: booking.id,
        due_date: booking.check_out,
        status: Date.parse(`${booking.check_out}T00:00:00Z`) < now ? 'DONE' : 'PENDING',
        assigned_to: pick(CLEANERS),
        notes: 'Limpieza estándar tras salida.',
        created_at: now,
        updated_at: now,
      } as Arg<'saveCleaningTask'>);
    }

    say('Generando incidencias de mantenimiento...');
    for (let k = 0; k < 10; k++) {
      const status = pick(['OPEN', 'IN_PROGRESS', 'RESOLVED']);
      const apartment = pick(APARTMENTS);
      const title = pick(ISSUE_TITLES);
      const priority = pick(['LOW', 'MEDIUM', 'HIGH', 'CRITICAL']);
      await store.saveMaintenanceIssue({
        id: `maint_demo_${k}`,
        apartment_id: apartment.id,
        title,
        description: 'Se necesita revisión técnica pronto.',
        priority,
        status,
        created_at: now - rand(1, 30) * DAY,
        resolved_at: status === 'RESOLVED' ? now : null,
      } as Arg<'saveMaintenanceIssue'>);
    }

    await store.saveCampaign({
      id: 'cmp_demo_1',
      type: 'seasonal',
      name: 'Oferta Verano',
      automation_level: 'manual',
      enabled: false,
      created_at: now,
    } as Arg<'saveCampaign'>);
    await store.saveCampaign({
      id: 'cmp_demo_2',
      type: 'birthday',
      name: 'Felicitación Cumpleaños',
      automation_level: 'automatic',
      enabled: true,
      created_at: now,
    } as Arg<'saveCampaign'>);

    await store.saveWebsite({
      id: 'web_demo_1',
      property_id: 'prop_demo_1',
      name: 'Web Demo',
      subdomain: 'demo-varnelo',
      template_slug: 'universal-v1',
      plan_type: 'pro',
      // Each demo gets a token of its own: a shared one would let any demo publish for another.
      public_token: generatePublicToken(),
      is_published: true,
      theme_config: JSON.stringify({ color: 'blue' }),
      seo_title: 'Apartamentos Demo',
      seo_description: 'Best place in town',
      sections_json: '[]',
      booking_config: '{}',
      property_ids_json: JSON.stringify(PROPERTIES.map((p) => p.id)),
      allowed_origins_json: '[]',
      features_json: JSON.stringify({ slugManuallyEdited: false }),
      created_at: now,
      updated_at: now,
    } as Arg<'saveWebsite'>);

    await store.saveSettings({
      ...(await store.getSettings()),
      id: 'default',
      business_name: 'Varnelo Demo',
      business_description: 'Modo Demostración - Datos generados automáticamente.',
      default_currency: 'EUR',
      contact_email: `demo@${EXAMPLE_DOMAIN}`,
    });
    say('Finalizando...');
  } catch (err) {
    logger.error('[DemoGenerator] Error generating data:', err);
    throw err;
  }
}
