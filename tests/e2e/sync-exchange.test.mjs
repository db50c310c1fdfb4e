/* global window */
// Two installations (browser profiles) share one project of more than 50 MB through lighttpd:
// one uploads, the other downloads, and a download over local changes asks first.
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { libraryRecord, putLibraryRecord } from '../e2e-persistence/helpers.mjs';
import { launch } from './browser.mjs';
import { inStore, until } from './pages.mjs';
import { configureSync, installation, press, recordToasts, syncStackForFile, toast } from './sync-pages.mjs';

const stack = syncStackForFile();

/** The open project's id and its library record once the library holds it. */
async function savedRecord(page) {
  const id = await page.evaluate(() => window.projectManager.getCurrentProjectId());
  const record = await until(() => libraryRecord(page, id), `project ${id} in the library`);
  return { id, record };
}

const bookingCount = (page) =>
  inStore(page, async (store) => (await store.query('SELECT COUNT(*) AS n FROM bookings'))[0].n);
const guestNames = (page, like) =>
  inStore(
    page,
    async (store, pattern) =>
      (
        await store.query('SELECT guest_name FROM bookings WHERE guest_name LIKE ? ORDER BY 1', [pattern])
      ).map((r) => r.guest_name),
    like,
  );
const addBooking = (page, name) =>
  inStore(
    page,
    (store, guest) =>
      store.transaction((tx) =>
        tx.executeWithParams(
          "INSERT INTO bookings (id, guest_name, check_in, check_out, status) VALUES (?, ?, '2026-05-01', '2026-05-03', 'confirmed')",
          [guest, guest],
        ),
      ),
    name,
  );

describe('two installations share one project through the server', () => {
  let a;
  let b;
  after(async () => {
    await a?.browser.close();
    await b?.browser.close();
  });

  it('a 50 MB project goes up from one, comes down in the other, and a conflict asks before overwriting', async () => {
    a = await installation();
    const { id, record } = await savedRecord(a.page);

    // The second installation opens the same project (as from a copy) and sets up its own account.
    b = { browser: await launch(), dialogs: [] };
    ({ page: b.page, problems: b.problems } = await b.browser.newPage());
    await recordToasts(b.page);
    b.page.on('dialog', (d) => {
      b.dialogs.push(d.message());
      void d.accept();
    });
    await b.page.goto(stack.server.url);
    await b.page.getByRole('button', { name: /^Nuevo Proyecto/ }).waitFor();
    await putLibraryRecord(b.page, record);
    assert.equal(await b.page.evaluate((pid) => window.projectManager.loadProject(pid), id), true);
    await b.page.reload();
    await b.page.locator('aside').first().waitFor();
    await configureSync(b.page);
    // Saving the account saves the project, which uploads it: let those runs end first.
    const folder = join(stack.dav.dav.root, 'VarneloSync', id);
    await until(
      () => existsSync(join(folder, 'sync', 'state.json')) && !existsSync(join(folder, 'sync', 'lock.json')),
      "the account's upload ended",
    );

    // 20,000 bookings with long summaries: a project of more than 50 MB.
    await inStore(a.page, (store) =>
      store.transaction((tx) =>
        tx.executeWithParams(
          `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
           INSERT INTO bookings (id, guest_name, check_in, check_out, status, summary)
           SELECT 'big' || i, 'Huésped ' || i, '2026-01-01', '2026-01-03', 'confirmed', hex(randomblob(1100)) FROM n`,
        ),
      ),
    );
    // Whichever installation's account saving uploaded first, the press sends A's project.
    await press(a.page, 'Subir a la Nube');
    await toast(a.page, /Subida completada con éxito\.|Nube actualizada \(Sobrescrita\)\./);
    const remote = join(folder, 'db.sqlite');
    assert.ok(statSync(remote).size > 50 * 1024 * 1024, `the server holds ${statSync(remote).size} bytes`);

    await press(b.page, 'Descargar de Nube');
    await toast(b.page, 'Sincronización completada.');
    assert.equal(await bookingCount(b.page), 20_000);

    // Both change the project; the second uploads first, so the first one's download conflicts.
    await addBooking(b.page, 'Desde B');
    await press(b.page, 'Subir a la Nube');
    await toast(b.page, 'Subida completada con éxito.');
    await addBooking(a.page, 'Desde A');
    const reloaded = a.page.waitForEvent('load', { timeout: 180_000 });
    await press(a.page, 'Descargar de Nube');
    await reloaded;
    assert.ok(
      a.dialogs.some((m) => m.startsWith('Conflicto detectado: La nube tiene una versión diferente')),
    );
    await a.page.locator('aside').first().waitFor();
    assert.deepEqual(await guestNames(a.page, 'Desde %'), ['Desde B']);
    assert.equal(await bookingCount(a.page), 20_001);
    assert.deepEqual(b.dialogs, []);
  });
});
