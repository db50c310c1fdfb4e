// The files and the project the import benches use: a bank-style financial CSV whose lines
// are 70 % keyed to stays (half of them stays the project already has), and a guest list.

export const APARTMENTS = 50;

const FIRST = ['Ana', 'Luis', 'Marta', 'Pablo', 'Eva', 'Jorge', 'Lucía', 'Nuria', 'Iker', 'Sara'];
/** A guest of its own for each stay: a first name and two surnames made from the number. */
const guestOf = (k) => `${FIRST[k % 10]} Sur${Math.floor(k / 10)} Ape${k % 997}`;

const day = (i) => new Date(Date.UTC(2024, 0, 1 + i)).toISOString().slice(0, 10);
/** Stay k: apartment k mod 50 from day k / 50, so no two stays share an apartment and dates. */
const stayDay = (k) => day(Math.floor(k / APARTMENTS));

/** The project's bookings: one stay per key "airbnb_r<k>", 3 nights, from 2024 on. */
export function bookingRows(count) {
  const rows = [];
  for (let k = 0; k < count; k++)
    rows.push({
      id: `b${k}`,
      apartment_id: `a${k % APARTMENTS}`,
      check_in: stayDay(k),
      check_out: day(Math.floor(k / APARTMENTS) + 3),
      guest_name: guestOf(k),
      booking_key: `airbnb_r${k}`,
    });
  return rows;
}

/**
 * `lines` financial lines against `bookings` bookings: 70 % keyed (nine in ten to a stay the
 * project has, the others to new stays to create), the rest expenses and loose payments.
 */
export function financialCsv(lines, bookings) {
  const out = ['Fecha;Tipo;Importe;Neto;Concepto;Huésped;Apartamento;Plataforma;Ref;Llegada;Noches'];
  for (let i = 0; i < lines; i++) {
    const kind = i % 10;
    if (kind < 7) {
      // nine lines in ten pay a stay the project has, the tenth a new one
      const k = i % 100 < 90 ? (i * 7919) % bookings : bookings + ((i * 7919) % bookings);
      const arrival = stayDay(k);
      out.push(
        `${arrival};Ingreso;${100 + (i % 400)},50;;Pago ${i};${guestOf(k)};Apto ${k % APARTMENTS};Airbnb;R${k};${arrival};3`,
      );
    } else if (kind < 9) {
      out.push(`${day(i % 366)};Gasto;-${10 + (i % 90)};;Gasto ${i};;Apto ${i % APARTMENTS};;;;`);
    } else {
      out.push(
        `${stayDay(i % bookings)};Ingreso;${50 + (i % 50)};;Transferencia ${i};${guestOf(i % bookings)};;;;;`,
      );
    }
  }
  return out.join('\n');
}

/** A guest list of `rows` people, one in three without document, one in ten a repeat. */
export function travelerCsv(rows) {
  const out = ['Nombre;Apellidos;DNI;Email;Telefono;Fecha_Nacimiento'];
  for (let i = 0; i < rows; i++) {
    const p = i % 10 === 9 ? i - 9 : i;
    const doc = p % 3 === 0 ? '' : `${String(p).padStart(8, '0')}X`;
    out.push(`Nombre${p};Apellido${p};${doc};p${p}@x.es;6${String(p).padStart(8, '0')};1980-01-01`);
  }
  return out.join('\n');
}
