/* Prints figures; asserts nothing about speed. */
import { test } from 'vitest';
import { blankRegistryUnit, buildAnnualXbrl, type RegistryUnit, type XbrlBooking } from '../web/guests';

const line = (text: string) => process.stdout.write(`registry ${text}\n`);

test('annual return figures', () => {
  const units: RegistryUnit[] = [];
  for (let u = 0; u < 200; u++)
    units.push({
      ...blankRegistryUnit(`a${u}`, 1),
      identificador_registral: u % 3 ? `2800100${u}` : '',
      direccion_completa: `Calle Núñez ${u} & Peña`,
    });
  const bookings: XbrlBooking[] = [];
  for (let i = 0; i < 20_000; i++) {
    const month = String(1 + (i % 12)).padStart(2, '0');
    bookings.push({
      id: `b${i}`,
      apartment_id: `a${i % 200}`,
      check_in: `${i % 5 ? 2025 : 2024}-${month}-0${1 + (i % 9)}`,
      check_out: `${i % 5 ? 2025 : 2024}-${month}-1${i % 9}`,
      status: i % 11 ? 'confirmed' : 'cancelled',
      total_price: 80 + (i % 300) + 0.25,
      traveler_id: `t${i % 5000}`,
    });
  }
  const runs: number[] = [];
  let doc = '';
  for (let r = 0; r < 5; r++) {
    const t = performance.now();
    doc = buildAnnualXbrl({
      year: 2025,
      fiscal: { nif_cif: 'B1', nombre_razon_social: 'Bench' },
      units,
      bookings,
    });
    runs.push(performance.now() - t);
  }
  runs.sort((a, b) => a - b);
  line(
    `buildAnnualXbrl, 200 units, 20000 bookings: median ${runs[2]!.toFixed(0)} ms, ${(new TextEncoder().encode(doc).length / 1048576).toFixed(1)} MB, peak RSS ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB`,
  );
});
