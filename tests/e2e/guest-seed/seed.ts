// A project built in Node with the app's own store, as the start screen's import takes it.
import '../../../web/test-setup';
import { SQLiteStore } from '../../../web/store';

export interface SeedOptions {
  fiscal?: boolean;
}

export async function seedProject({ fiscal = false }: SeedOptions = {}): Promise<Uint8Array> {
  const store = new SQLiteStore();
  await store.init({ projectId: null });
  await store.saveProperty({ id: 'p1', name: 'Casa Azul' });
  await store.saveProperty({ id: 'p2', name: 'Casa Roja' });
  await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Ático' });
  await store.saveApartment({ id: 'a2', property_id: 'p1', name: 'Bajo' });
  await store.saveApartment({ id: 'a3', property_id: 'p2', name: 'Estudio' });
  const bookings: [string, string, string, string, string, string | null, number, number | null][] = [
    ['b_lucia', 'a1', '2026-03-22', '2026-03-25', 'Lucía Pérez', 'HM-LUCIA-2026-XYZ', 300, null],
    ['b_marco', 'a2', '2026-03-24', '2026-03-27', 'Marco Rossi', null, 250.5, null],
    ['b_2025a', 'a1', '2025-07-01', '2025-07-03', 'Ana Núñez', 'R-2025-A', 200, null],
    ['b_2025b', 'a3', '2025-12-30', '2026-01-02', 'Jon Ibáñez', 'R-2025-B', 180.25, null],
    ['b_2025del', 'a1', '2025-08-01', '2025-08-05', 'Borrada', 'R-2025-D', 999, 1],
  ];
  for (const [id, apt, checkIn, checkOut, name, ref, price, deleted] of bookings) {
    await store.executeWithParams(
      `INSERT INTO bookings (id, property_id, apartment_id, check_in, check_out, status, guest_name, external_ref,
         total_price, deleted_at, field_sources, source)
       VALUES (?, (SELECT property_id FROM apartments WHERE id = ?), ?, ?, ?, 'confirmed', ?, ?, ?, ?, '{}', 'Directo')`,
      [id, apt, apt, checkIn, checkOut, name, ref, price, deleted],
    );
  }
  // An arrival the ledger knows of and no booking row holds.
  await store.executeWithParams(
    `INSERT INTO accounting_movements (id, reservation_id, type, amount_gross, date, check_in, check_out, source_event_type)
     VALUES ('m1', 'ledger-only', 'income', 120, '2026-03-23', '2026-03-23', '2026-03-26', 'STAY_RESERVATION')`,
  );
  await store.saveTraveler({
    id: 't_carmen',
    nombre: 'Carmen',
    apellidos: 'Española Española',
    documento: '99999999r',
    tipo_documento: 'DNI',
    email: 'carmen@example.es',
    telefono: '600111222',
    direccion: 'Calle Luna 5',
    localidad: 'Málaga',
    traveler_key: 'key-carmen',
    created_at: Date.UTC(2025, 0, 5),
  });
  if (fiscal) {
    await store.saveFiscalProfile({
      tipo_fiscal: 'sociedad',
      nombre_razon_social: 'Apartamentos Núñez & Peña S.L.',
      nif_cif: 'B12345678',
      domicilio_fiscal: 'Calle Mayor 1',
      provincia: 'Málaga',
      email: 'fiscal@example.es',
      telefono: '952000000',
    });
  }
  const bytes = await store.export();
  store.close();
  return bytes;
}
