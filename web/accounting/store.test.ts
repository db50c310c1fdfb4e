import { expect, test } from 'vitest';
import { openStore } from '../store/test-helpers';

test('bookings rebuilt from movements: one per reservation, base income left out once paid', async () => {
  const store = await openStore('p1');
  await store.execute(`
    INSERT INTO accounting_movements (id, project_id, reservation_id, type, amount_gross, date, concept, import_hash, payment_id, source_event_type, check_in, check_out, created_at, payment_method) VALUES
      ('stay', 'p1', 'r1', 'income', 0, '2024-05-01', 'Ana López', NULL, NULL, 'STAY_RESERVATION', '2024-05-01', '2024-05-04', 1, NULL),
      ('base', 'p1', 'r1', 'income', 300, '2024-05-01', 'Base', 'base_booking_r1', NULL, NULL, NULL, NULL, 2, NULL),
      ('pay', 'p1', 'r1', 'income', 120, '2024-05-02', 'Señal', NULL, 'pay-1', NULL, NULL, NULL, 3, 'Tarjeta'),
      ('other', 'p2', 'r2', 'income', 50, '2024-05-02', 'Otro', NULL, NULL, NULL, NULL, NULL, 4, NULL);`);
  const rebuilt = await store.getBookingsFromAccounting();
  expect(rebuilt).toHaveLength(1);
  expect(rebuilt[0]).toMatchObject({
    id: 'r1',
    property_id: 'prop_default',
    check_in: '2024-05-01',
    check_out: '2024-05-04',
    status: 'confirmed',
    total_price: 120,
    guest_name: 'Ana López',
    source: 'manual',
  });
  expect(rebuilt[0]!.payments.map((p) => [p.id, p.method])).toEqual([
    ['stay', 'Unknown'],
    ['pay', 'Tarjeta'],
  ]);
});
