// A working day in Varnelo, written once for every driver: the desktop window runs this file
// inside the page (its `export` words dropped), Chromium from Node. Nothing here may use an
// import or a name from outside: a step sees only the driver `d` and the day's facts `day`.
//
// The driver gives: go(path, page), click(target), fill(target, value), select(target, option),
// the keyboard's press(key), type(text), typeDateParts(parts) and focused() (the focused control's
// name, tag, value, chosen option and whether it is in a dialog), check(target),
// file(target, {name, type, base64}), see(target, {timeout}), gone(target),
// value(target, expected, {timeout}), until(pageFn, arg, what, {timeout}), inPage(pageFn, arg),
// chooseFolder(), reopen(), backupFile(), shot(name), and `desktop` (true in the window).
// A target is a button's name, or {role, name}, {label}, {text}, {css, hasText}, each with an
// optional `within` (a CSS selector or a target); a name or label is exact, or a RegExp. `pageFn` runs in the page as
// (store, arg) => value, with the open project's store.

const DIALOG = '[role="dialog"]';
const row = (testid, hasText) => ({ css: `[data-testid="${testid}"]`, hasText });
const rowsOfDay = (day) => [
  ['Lucía Prado', day.apartments[0], day.date(-2), day.date(0), '240'],
  ['Carmen Española', day.apartments[1], day.date(0), day.date(3), '360'],
  ['Jorge Vidal', day.apartments[0], day.date(4), day.date(7), '315'],
];

/**
 * Tab (Shift+Tab with `back`) until the control named `name` has the focus; with `inDialog`
 * every stop on the way must be inside the open dialog.
 */
async function tabTo(d, name, { inDialog = false } = {}) {
  for (let presses = 0; presses < 80; presses++) {
    const now = await d.focused();
    if (inDialog && !now.inDialog)
      throw new Error(`Tab left the dialog for "${now.name}" on the way to "${name}"`);
    if (now.name === name) return;
    await d.press('Tab');
  }
  throw new Error(`Tab never reached "${name}"`);
}

/** Arrow keys on the focused list until it shows `option`. */
async function chooseByKeys(d, option) {
  for (const key of ['ArrowDown', 'ArrowUp']) {
    for (let presses = 0; presses < 40; presses++) {
      const now = await d.focused();
      if (now.chosen === option) return;
      await d.press(key);
      if ((await d.focused()).value === now.value) break;
    }
  }
  throw new Error(`"${option}" is not among the options of "${(await d.focused()).name}"`);
}

/**
 * Types into the focused field (its text selected by the Tab that reached it) and checks what
 * it holds. The X display types a letter its keyboard map lacks (ñ) by changing the map for
 * it; on a loaded machine the window can read that key before the change and get no letter.
 * Then the field's text is selected and typed again, a few times at most.
 */
async function typeInto(d, text, expected) {
  for (let attempt = 1; ; attempt++) {
    await d.type(text);
    const now = await d.focused();
    if (now.value === String(expected)) return;
    if (attempt === 3) throw new Error(`"${now.name}" holds "${now.value}" after typing "${text}"`);
    await d.press('Control+a');
  }
}

/**
 * Types a date into the date field `name`, focused, its parts in the order the field shows them:
 * 1 February 2026 typed as 01 02 2026 tells it (day first, month first or, else, year first);
 * then the field is left back to `previous` and entered again on its first part.
 */
async function typeDate(d, name, previous, iso) {
  await d.typeDateParts(['01', '02', '2026']);
  const probe = (await d.focused()).value;
  await tabTo(d, previous, { back: true, inDialog: true });
  await tabTo(d, name, { inDialog: true });
  const [year, month, day] = iso.split('-');
  const parts =
    probe === '2026-02-01'
      ? [day, month, year]
      : probe === '2026-01-02'
        ? [month, day, year]
        : [year, month, day];
  await d.typeDateParts(parts);
  const now = await d.focused();
  if (now.value !== iso) throw new Error(`"${name}" holds "${now.value}" after typing ${parts.join(' ')}`);
}

/** Steps of the day until the window is closed. */
export const DAY = [
  {
    name: 'carpeta',
    what: 'a folder chosen on the welcome card opens the layout',
    answers: (day) => [day.folder],
    async run(d) {
      await d.chooseFolder();
      await d.see({ css: 'aside' }, { timeout: 90000 });
    },
  },
  {
    name: 'apartamentos',
    what: 'a property with two apartments, made on the properties page',
    async run(d, day) {
      await d.go('/properties', 'Properties');
      await d.click('Crear Propiedad');
      await d.fill({ label: 'Nombre del Complejo', within: DIALOG }, day.property);
      await d.click({ role: 'button', name: 'Guardar Propiedad', within: DIALOG });
      await d.click({ css: '[data-property]', hasText: day.property });
      for (const name of day.apartments) {
        await d.click('Nuevo Apartamento');
        await d.fill({ label: 'Nombre / Número', within: DIALOG }, name);
        await d.click({ role: 'button', name: 'Guardar Apartamento', within: DIALOG });
        await d.see({ css: '[data-apartment]', hasText: name });
      }
    },
  },
  {
    name: 'precios',
    what: "each apartment's nightly price set in the pricing studio",
    async run(d, day) {
      await d.go('/channel-manager', 'ChannelManager');
      for (const [i, name] of day.apartments.entries()) {
        await d.click({ css: 'button[data-apartment]', hasText: name });
        await d.click({ role: 'tab', name: 'Pricing Studio' });
        if (day.priceNextMonth) await d.click({ role: 'button', name: 'Mes siguiente' });
        await d.click({ css: `[data-date="${day.priceFrom}"]` });
        await d.click({ css: `[data-date="${day.priceTo}"]` });
        await d.fill({ label: 'Precio por Noche (€)' }, day.prices[i]);
        await d.click('APLICAR CAMBIOS AL RANGO');
        await d.see({ css: `[data-date="${day.priceFrom}"] [data-price]`, hasText: `${day.prices[i]}€` });
      }
    },
  },
  {
    name: 'reservas',
    what: 'three bookings made by hand with the keyboard alone, each listed as soon as it is saved',
    async run(d, day) {
      await d.go('/bookings', 'Bookings');
      for (const [guest, apartment, checkIn, checkOut, price] of rowsOfDay(day)) {
        await tabTo(d, 'Añadir Reserva');
        await d.press('Enter');
        await d.see({ css: DIALOG });
        // the form takes the focus on its first field; from there on every stop is inside it
        const first = await d.focused();
        if (first.name !== 'Propiedad') throw new Error(`the form opened with "${first.name}" focused`);
        await chooseByKeys(d, day.property);
        await tabTo(d, 'Apartamento', { inDialog: true });
        await chooseByKeys(d, apartment);
        await tabTo(d, 'Nombre del Huésped (Manual/iCal)', { inDialog: true });
        await typeInto(d, guest, guest);
        await tabTo(d, 'Entrada', { inDialog: true });
        await typeDate(d, 'Entrada', 'Nombre del Huésped (Manual/iCal)', checkIn);
        await tabTo(d, 'Salida', { inDialog: true });
        await typeDate(d, 'Salida', 'Entrada', checkOut);
        await tabTo(d, 'Precio Total (0 = Bloqueo)', { inDialog: true });
        await typeInto(d, price, price);
        await tabTo(d, 'Estado', { inDialog: true });
        await chooseByKeys(d, 'Confirmada');
        await tabTo(d, 'GUARDAR RESERVA', { inDialog: true });
        await d.press('Enter');
        await d.gone({ css: DIALOG });
        await d.see(row('booking-row', guest));
        // the focus is back where the form was opened, ready for the next one
        await d.until(
          (store, name) => globalThis.document.activeElement?.textContent.trim() === name,
          'Añadir Reserva',
          'the focus back on "Añadir Reserva"',
        );
      }
    },
  },
  {
    name: 'deposito',
    what: "a deposit paid last week on the week's last arrival: it counts in the ledger under its day",
    async run(d, day) {
      await d.go('/bookings', 'Bookings');
      await d.click({ role: 'button', name: 'Editar', within: row('booking-row', 'Jorge Vidal') });
      const line = { css: `${DIALOG} [data-testid="payment-line"]` };
      await d.fill({ label: 'Importe', within: line }, '100');
      // marked paid with no date, the line takes today's
      await d.click({ role: 'button', name: /Estado del pago 1$/, within: DIALOG });
      await d.value({ label: 'Fecha', within: line }, day.date(0));
      await d.fill({ label: 'Fecha', within: line }, day.date(-8));
      await d.click({ role: 'button', name: 'GUARDAR RESERVA', within: DIALOG });
      await d.gone({ css: DIALOG });
      await d.until(
        async (store, date) =>
          (
            await store.query(
              "SELECT date FROM accounting_movements WHERE payment_id IS NOT NULL AND payment_id != ''",
            )
          )
            .map((m) => m.date)
            .join() === date,
        day.date(-8),
        'the deposit in the ledger under the day it was paid',
      );
      // no save yet: the card already knows the project has data
      await d.see({ text: 'Datos OK', within: 'aside' });
    },
  },
  {
    name: 'ical',
    what: 'an iCal feed of a loopback server connected and synced; its stay is a booking, and a double booking of its nights resolved by hand',
    // yes to cancelling the phone booking
    answers: () => [true],
    async run(d, day) {
      await d.inPage((store, url) => localStorage.setItem('varnelo_channel_worker_url', url), day.workerUrl);
      await d.go('/channel-manager', 'ChannelManager');
      await d.click({ css: 'button[data-apartment]', hasText: day.apartments[1] });
      await d.click({ role: 'tab', name: 'Conexiones iCal' });
      await d.click('Añadir Fuente');
      await d.fill({ label: 'Nombre / Alias', within: DIALOG }, 'Airbnb');
      await d.fill({ label: 'URL del Calendario (iCal)', within: DIALOG }, day.feedUrl);
      await d.click({ role: 'button', name: 'Guardar', within: DIALOG });
      await d.gone({ css: DIALOG });
      await d.see({ css: '[data-connection]', hasText: 'Airbnb' });
      await d.click({ role: 'button', name: 'Sincronizar' });
      await d.see({ text: 'Sincronizado', within: '[data-connection]' }, { timeout: 60000 });
      await d.go('/bookings', 'Bookings');
      await d.see(row('booking-row', day.feedGuest));

      // a phone booking sold the feed's nights again: the next sync shows the double booking,
      // and keeping the feed's guest cancels the other after the question
      await d.inPage(
        async (store, facts) => {
          const apartment = (await store.getAllApartments()).find((a) => a.name === facts.apartment);
          await store.saveBooking({
            id: crypto.randomUUID(),
            property_id: apartment.property_id,
            apartment_id: apartment.id,
            traveler_id: 'placeholder',
            check_in: facts.from,
            check_out: facts.to,
            status: 'confirmed',
            guest_name: 'Óscar Doble',
            total_price: 200,
            guests: 2,
            source: 'MANUAL',
          });
        },
        { apartment: day.apartments[1], from: day.date(11), to: day.date(14) },
      );
      await d.go('/channel-manager', 'ChannelManager');
      await d.click({ css: 'button[data-apartment]', hasText: day.apartments[1] });
      await d.click({ role: 'button', name: 'Sincronizar' });
      await d.gone({ text: '• Sincronizando...' }, { timeout: 60000 });
      await d.click('Dashboard General');
      await d.see({ text: 'Acción requerida: 1 par de reservas solapadas.' });
      await d.see({ css: '[data-conflict-card] [data-keep]', hasText: 'Óscar Doble' });
      await d.click({ css: '[data-conflict-card] [data-keep]', hasText: day.feedGuest });
      await d.see({ text: 'Todo Sincronizado' });
      await d.until(
        async (store) => {
          const list = await store.getBookings();
          const of = (name) => list.find((b) => b.guest_name === name)?.status;
          return of('Marta Ríos') === 'confirmed' && of('Óscar Doble') === 'cancelled';
        },
        null,
        'the feed booking kept and the phone booking cancelled',
      );
    },
  },
  {
    name: 'checkin',
    what: 'a document photo scanned at the check-in desk, its traveller linked to the arrival',
    async run(d, day) {
      await d.go('/checkin-scan', 'CheckInScan');
      // arriving within the week with a deposit paid last week: its check-in request is ready
      await d.see({ role: 'button', name: 'Enviar por Email', within: row('arrival-row', 'Jorge Vidal') });
      await d.click({
        role: 'button',
        name: 'Escanear ahora',
        within: row('arrival-row', 'Carmen Española'),
      });
      await d.see({ text: 'Vinculando a: Carmen Española' });
      await d.file({ label: 'Foto del documento' }, day.documentPhoto);
      await d.value({ label: 'Documento' }, '99999999R', { timeout: 240000 });
      await d.value({ label: 'Nombre' }, 'CARMEN');
      await d.value({ label: 'Apellidos' }, 'ESPANOLA ESPANOLA');
      await d.click('Guardar Viajero & Check-in');
      await d.see({ text: 'Viajero vinculado a la reserva: Carmen Española' });
      await d.see({ css: 'main [data-page="Travelers"]' });
    },
  },
  {
    name: 'limpieza',
    what: "today's departure cleaned: its checklist ticked and signed off",
    async run(d, day) {
      await d.go('/cleaning', 'CleaningPage');
      const card = row('cleaning-card', day.apartments[0]);
      await d.click(card);
      for (const item of day.checklist) await d.check({ label: item, within: DIALOG });
      await d.fill({ css: `${DIALOG} input[placeholder^="Ej: "]` }, 'Rosa Martín');
      await d.click({ role: 'button', name: 'Marcar Preparado', within: DIALOG });
      await d.gone({ css: DIALOG });
      await d.see({ text: 'HECHO', within: card });
    },
  },
  {
    name: 'banco',
    what: 'a bank CSV imported: its movements in the ledger, the booking it paid listed as booked',
    async run(d, day) {
      await d.go('/importers', 'Importers');
      await d.file({ css: '[data-tool="financial"]' }, day.bankCsv);
      await d.see({ text: 'Resumen: OK: 2', within: '[data-terminal]' }, { timeout: 60000 });
      await d.go('/accounting', 'Accounting');
      await d.see({ text: day.bankExpense });
      // the income paid Lucía's stay: her booking is listed as she booked it
      await d.go('/bookings', 'Bookings');
      await d.see(row('booking-row', 'Lucía Prado'));
    },
  },
  {
    name: 'mensaje',
    what: 'a message written to the scanned traveller',
    async run(d, day) {
      await d.go('/travelers', 'Travelers');
      await d.click({ role: 'button', name: 'Enviar Mensaje', within: row('traveler-row', 'Carmen') });
      await d.see(row('thread-name', 'Carmen'));
      await d.fill({ label: 'Mensaje' }, day.message);
      await d.click('Enviar');
      await d.see(row('bubble', day.message));
    },
  },
  {
    name: 'web',
    what: 'the website made from the property and shown in its preview',
    async run(d, day) {
      await d.go('/website-builder', 'WebsiteBuilder');
      await d.click('Sincronizar');
      await d.select({ css: `${DIALOG} select` }, day.property);
      await d.click({ role: 'button', name: 'Generar Sitio Ahora', within: DIALOG });
      await d.see({ text: '¡Sitio creado con éxito desde datos reales!' });
      await d.click('Ver web');
      await d.see({ text: 'Live', within: DIALOG });
      await d.see({ css: `${DIALOG} [data-preview] h1`, hasText: day.property });
      await d.shot('web-vista-previa');
      await d.click('Cerrar vista previa');
    },
  },
  {
    name: 'ajustes',
    what: 'the business name changed on the settings page and saved',
    async run(d, day) {
      await d.go('/settings', 'Settings');
      await d.fill({ label: 'Nombre del Negocio' }, day.business);
      await d.click({ css: '[data-page="Settings"] > button', hasText: 'Guardar Cambios' });
      await d.until(
        async (store, name) => (await store.getSettings()).business_name === name,
        day.business,
        'the settings row',
      );
    },
  },
  {
    name: 'copia',
    what: "a backup made and restored from the backup vault; the settings shown are the backup's",
    answers: () => [true],
    async run(d, day) {
      await d.go('/backup', 'BackupVault');
      // the interface scale changed after the backup: the restore brings back the backup's
      const larger = async () => {
        await d.see({ css: 'aside', hasText: '100%' });
        for (const at of ['110%', '120%']) {
          await d.click({ css: 'aside button[title="Aumentar tamaño"]' });
          await d.see({ css: 'aside', hasText: at });
        }
      };
      if (d.desktop) {
        await d.click('Crear Backup Local');
        await d.see({ text: 'Backup local creado' });
        await larger();
        await d.click('Restaurar');
        await d.see({ text: 'Restauración local completada' }, { timeout: 60000 });
      } else {
        const backup = await d.backupFile('Descargar Backup');
        await larger();
        await d.file({ css: '[data-page="BackupVault"] input[type="file"]' }, backup);
        await d.see({ text: 'Restauración completada' }, { timeout: 60000 });
      }
      await d.see({ css: 'main [data-page="Dashboard"]' });
      await d.gone({ css: 'aside', hasText: '120%' });
      await d.see({ css: 'aside', hasText: '100%' });
      // the backup held the day's work: the restore brought back the last message written
      await d.go('/comms', 'Communications');
      await d.click({ css: '[data-testid="conversation-row"]', hasText: 'Carmen' });
      await d.see(row('bubble', day.message));
    },
  },
  {
    name: 'webdav',
    what: 'the project uploaded to the WebDAV server',
    async run(d, day) {
      await d.go('/settings', 'Settings');
      await d.click({ role: 'tab', name: 'Sincronización (BYOC)' });
      const tab = '[data-tab="sync"]';
      await d.check({ role: 'switch', name: 'Estado de Sincronización', within: tab });
      await d.fill({ label: /^URL WebDAV \(Endpoint\)/, within: tab }, day.dav.url);
      await d.fill({ label: /^Usuario/, within: tab }, day.dav.user);
      await d.fill({ label: /^Contraseña \/ App Token/, within: tab }, day.dav.pass);
      await d.click({ role: 'button', name: 'Guardar Cambios', within: tab });
      await d.see({ text: 'Configuración guardada' });
      await d.click({ role: 'button', name: /^Subir a la Nube/, within: tab });
      await d.see({ text: 'Subida completada con éxito.' }, { timeout: 180000 });
    },
  },
];

/** Steps after the window is opened again: every item of the day on its page. */
export const REOPENED = [
  {
    name: 'reabierto',
    what: 'the project opens again by itself',
    async run(d) {
      await d.reopen();
      await d.see({ css: 'aside' }, { timeout: 90000 });
    },
  },
  {
    name: 'reabierto-apartamentos',
    what: 'the property and its two apartments',
    async run(d, day) {
      await d.go('/properties', 'Properties');
      await d.click({ css: '[data-property]', hasText: day.property });
      for (const name of day.apartments) await d.see({ css: '[data-apartment]', hasText: name });
    },
  },
  {
    name: 'reabierto-precios',
    what: "each apartment's price in the studio, and the iCal connection",
    async run(d, day) {
      await d.go('/channel-manager', 'ChannelManager');
      for (const [i, name] of day.apartments.entries()) {
        await d.click({ css: 'button[data-apartment]', hasText: name });
        await d.click({ role: 'tab', name: 'Pricing Studio' });
        if (day.priceNextMonth) await d.click({ role: 'button', name: 'Mes siguiente' });
        await d.see({ css: `[data-date="${day.priceFrom}"] [data-price]`, hasText: `${day.prices[i]}€` });
      }
      await d.click({ role: 'tab', name: 'Conexiones iCal' });
      await d.see({ css: '[data-connection]', hasText: 'Airbnb' });
    },
  },
  {
    name: 'reabierto-reservas',
    what: 'the three bookings made by hand and the one of the feed',
    async run(d, day) {
      await d.go('/bookings', 'Bookings');
      // the scan gave Carmen's booking the name on her document; the others keep theirs whole
      for (const [guest] of rowsOfDay(day))
        await d.see(row('booking-row', guest === 'Carmen Española' ? 'Carmen' : guest));
      await d.see(row('booking-row', day.feedGuest));
    },
  },
  {
    name: 'reabierto-viajero',
    what: 'the scanned traveller and the message written to her',
    async run(d, day) {
      await d.go('/travelers', 'Travelers');
      await d.see(row('traveler-row', '99999999R'));
      await d.go('/comms', 'Communications');
      await d.click({ css: '[data-testid="conversation-row"]', hasText: 'Carmen' });
      await d.see(row('bubble', day.message));
    },
  },
  {
    name: 'reabierto-limpieza',
    what: "today's cleaning, done",
    async run(d, day) {
      await d.go('/cleaning', 'CleaningPage');
      await d.see({ text: 'HECHO', within: row('cleaning-card', day.apartments[0]) });
    },
  },
  {
    name: 'reabierto-banco',
    what: "the bank's movements in the ledger",
    async run(d, day) {
      await d.go('/accounting', 'Accounting');
      await d.see({ text: day.bankExpense });
    },
  },
  {
    name: 'reabierto-web',
    what: 'the website made from the property',
    async run(d, day) {
      await d.go('/website-builder', 'WebsiteBuilder');
      await d.see({ css: '[data-canvas] h1', hasText: day.property });
    },
  },
  {
    name: 'reabierto-ajustes',
    what: 'the business name and the sync account',
    async run(d, day) {
      await d.go('/settings', 'Settings');
      await d.value({ label: 'Nombre del Negocio' }, day.business);
      await d.click({ role: 'tab', name: 'Sincronización (BYOC)' });
      await d.value({ label: /^URL WebDAV \(Endpoint\)/, within: '[data-tab="sync"]' }, day.dav.url);
    },
  },
  {
    name: 'reabierto-copia',
    what: 'the backup made in the day',
    async run(d) {
      await d.go('/backup', 'BackupVault');
      if (d.desktop) await d.see({ css: 'select[aria-label="Backups locales"] option', hasText: 'backup_' });
      else await d.see({ text: 'Último backup:' });
    },
  },
];

/** The dialog answers a list of steps needs, in order (the window's host answers from them). */
export function answersOf(steps, day) {
  return steps.flatMap((s) => (s.answers ? s.answers(day) : []));
}

/**
 * Runs the steps in order, a screenshot after each; a failure names its step and what it
 * proves, and is screenshot too. Gives the names of the steps run.
 */
export async function runSteps(d, steps, day) {
  const done = [];
  for (const step of steps) {
    try {
      await step.run(d, day);
    } catch (err) {
      await d.shot(`${step.name}-fallo`).catch(() => {});
      throw new Error(`step "${step.name}" (${step.what}): ${err && err.message ? err.message : err}`);
    }
    await d.shot(step.name);
    done.push(step.name);
  }
  return done;
}
