/* global window */
// The guests' season of the page benches, filled into the open project of `page` and saved:
// 5,000 travellers and 20,000 bookings spread over them, and with `stays` 20,000 stays too.

export function fillGuestSeason(page, { stays = false } = {}) {
  return page.evaluate(async (withStays) => {
    const store = window.projectManager.getStore();
    await store.transaction((tx) => {
      for (let i = 0; i < 5000; i++)
        tx.executeWithParams(
          'INSERT INTO travelers (id, nombre, apellidos, documento, email, telefono, needs_document) VALUES (?, ?, ?, ?, ?, ?, 0)',
          [
            `t${i}`,
            `Nombre${i}`,
            `Apellido ${i % 700}`,
            `${10000000 + i}X`,
            i % 3 ? `g${i}@x.es` : null,
            `6${i}`,
          ],
        );
      for (let i = 0; i < 20000; i++) {
        tx.executeWithParams(
          "INSERT INTO bookings (id, traveler_id, check_in, check_out, status) VALUES (?, ?, '2025-05-01', '2025-05-03', 'confirmed')",
          [`b${i}`, `t${(i * 7) % 5000}`],
        );
        if (withStays)
          tx.executeWithParams(
            "INSERT INTO stays (id, traveler_id, check_in, check_out, source) VALUES (?, ?, ?, '2025-10-01', 'CSV')",
            [`s${i}`, `t${(i * 3) % 5000}`, `2025-0${1 + (i % 9)}-${String(1 + (i % 28)).padStart(2, '0')}`],
          );
      }
    });
    await window.projectManager.saveProject();
  }, stays);
}
