// A small project with everything a public page must never show: guests, credentials,
// fiscal and personal data, tokens.
import type { SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';

export const TODAY = '2026-03-01';
/** 10:00 UTC on TODAY. */
export const NOW = Date.parse(`${TODAY}T10:00:00Z`);
export const PUBLIC_TOKEN = 'a'.repeat(48);

/** TODAY plus `n` days, as "YYYY-MM-DD". */
export const day = (n: number) =>
  new Date(Date.parse(`${TODAY}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);

export interface BookingSeed {
  id: string;
  apartment: string;
  from: string;
  to: string;
  status?: string;
  property?: string;
}

export async function addBookings(store: SQLiteStore, bookings: readonly BookingSeed[]): Promise<void> {
  await store.transaction((tx) => {
    for (const b of bookings)
      tx.executeWithParams(
        'INSERT INTO bookings (id, project_id, property_id, apartment_id, check_in, check_out, status, guest_name, locator) ' +
          'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          b.id,
          'p1',
          b.property ?? 'prop1',
          b.apartment,
          b.from,
          b.to,
          b.status ?? 'confirmed',
          'Lucía Privada',
          'lucia@private.test',
        ],
      );
  });
}

export async function seedProject(): Promise<SQLiteStore> {
  const store = await openStore('p1');
  await store.saveProperty({
    id: 'prop1',
    name: 'Casa del Sol',
    description: 'Deja la key en el buzón',
    location: 'Cádiz',
    email: '',
    phone: '',
    public_token: PUBLIC_TOKEN,
    allowed_origins_json: '["https://casadelsol.example"]',
    show_prices: true,
    max_range_days: 7,
  });
  await store.saveProperty({ id: 'prop2', name: 'Otra casa' });
  await store.saveApartment({
    id: 'apt1',
    property_id: 'prop1',
    name: 'Ático Premium',
    publicBasePrice: 120,
    ical_export_token: 'ical-secret-token',
  });
  await store.saveApartment({ id: 'apt2', property_id: 'prop1', name: 'Suite Familiar', is_active: false });
  await store.saveApartment({ id: 'apt9', property_id: 'prop2', name: 'Estudio', currency: 'USD' });
  await store.executeWithParams(
    "UPDATE user_settings SET contact_email = ?, contact_phone = ?, contact_website = ?, social_instagram = ?, smtp_pass = ?, fiscal_id = ?, personal_email = ? WHERE id = 'default'",
    [
      'hola@casadelsol.example',
      '+34 600 000 000',
      'https://casadelsol.example',
      '@casadelsol',
      'smtp-secret-pass',
      'B12345678',
      'duena@private.test',
    ],
  );
  await store.executeWithParams(
    "INSERT INTO booking_policies (id, scope_type, scope_id, payment_mode, cancellation_policy_type, deposit_type, deposit_value) VALUES ('pol1', 'PROPERTY', 'prop1', 'deposit', 'flexible', 'percent', 30), ('polg', 'GLOBAL', 'global', 'full', 'strict', NULL, NULL)",
  );
  return store;
}
