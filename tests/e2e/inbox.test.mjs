/* global window, document */
// "Buzón Unificado" in a real browser on a seeded project: the list and its search, the thread
// and the composer with WhatsApp's 24-hour window and its templates, saved replies and
// suggestions, retries, arrival from the travellers' page and by "?search=", the offline queue,
// and the channel tick that runs only while the inbox is shown.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';
import { SHOTS, browserForFile, go, inStore, openProject, servedForFile, until } from './pages.mjs';

const server = servedForFile();

// The simulated channels draw with Math.random: at 0.5 every send succeeds, the mailbox brings
// nothing and no guest writes in by WhatsApp.
function fixDraws() {
  Math.random = () => 0.5;
}

const HOUR = 3_600_000;
const PASSWORD = 'Pw-secreta-7731';
const XSS = '<img src=x onerror=alert(1)>';

async function seed(page) {
  await inStore(
    page,
    async (store, { HOUR, PASSWORD, XSS }) => {
      const now = Date.now();
      await store.saveProperty({ id: 'p_casa', name: 'Casa Azul del Puerto' });
      await store.saveProperty({ id: 'p_loft', name: 'Loft' });
      const guest = (id, nombre, apellidos, extra = {}) =>
        store.saveTraveler({ id, nombre, apellidos, traveler_key: id, ...extra });
      await guest('t_ana', 'Ana', 'García', { email: 'ana@correo.es', telefono: '+34600111222' });
      await guest('t_luis', 'Luis', 'Pérez');
      await guest('t_zoe', 'Zoe', 'Martín');
      await guest('t_marta', 'Marta', 'Ruiz');
      await guest('t_eve', 'Eve', 'Nadie');
      const conv = (id, traveler_id, extra) =>
        store.saveConversation({
          id,
          traveler_id,
          status: 'OPEN',
          unread_count: 0,
          tags_json: '[]',
          created_at: now - 48 * HOUR,
          updated_at: now - 48 * HOUR,
          last_message_direction: 'INBOUND',
          ...extra,
        });
      const msg = (id, conversation_id, extra) =>
        store.saveMessage({
          id,
          conversation_id,
          account_id: 'auto_inbound',
          direction: 'INBOUND',
          status: 'DELIVERED',
          content_type: 'text/plain',
          retry_count: 0,
          last_attempt_at: 0,
          ...extra,
        });
      await conv('c_wa', 't_ana', {
        property_id: 'p_casa',
        subject: 'Reserva de agosto',
        last_message_at: now - HOUR,
        last_message_preview: '¿Cuál es la clave del wifi?',
        unread_count: 2,
      });
      await msg('m_wa1', 'c_wa', {
        channel: 'EMAIL',
        body: 'Hola,\nllegamos el viernes',
        created_at: now - 3 * HOUR,
      });
      await msg('m_wa2', 'c_wa', {
        channel: 'WHATSAPP',
        body: '¿Cuál es la clave del wifi?',
        created_at: now - HOUR,
      });
      await conv('c_air', 't_zoe', {
        property_id: 'p_loft',
        subject: 'Airbnb',
        last_message_at: now - 2 * HOUR,
        last_message_preview: 'Gracias',
      });
      await msg('m_air1', 'c_air', { channel: 'AIRBNB', body: 'Gracias', created_at: now - 2 * HOUR });
      await conv('c_arch', 't_marta', {
        subject: 'Estancia pasada',
        status: 'ARCHIVED',
        last_message_at: now - 30 * 24 * HOUR,
        last_message_preview: 'Todo perfecto',
      });
      await msg('m_arch1', 'c_arch', {
        channel: 'EMAIL',
        body: 'Todo perfecto',
        created_at: now - 30 * 24 * HOUR,
      });
      await conv('c_xss', 't_eve', {
        subject: '<b>Consulta</b>',
        last_message_at: now - 3 * HOUR,
        last_message_preview: XSS,
      });
      await msg('m_xss', 'c_xss', { channel: 'EMAIL', body: XSS, created_at: now - 3 * HOUR });
      await store.saveAccount({
        id: 'acc_mail',
        name: 'reservas@casa-azul.es',
        type: 'EMAIL',
        config_json: JSON.stringify({
          provider: 'GMAIL',
          email: 'reservas@casa-azul.es',
          imap_host: 'imap.gmail.com',
          smtp_host: 'smtp.gmail.com',
          encrypted_password: PASSWORD,
        }),
        is_active: true,
        created_at: 1,
      });
      await store.saveAiFact({
        id: 'f_wifi',
        property_id: 'p_casa',
        category: 'wifi',
        key: 'wifi_key',
        value: 'K3y8abcd',
        is_internal: true,
        updated_at: now,
      });
      await store.saveMarketingTemplate({
        id: 'tpl_1',
        name: 'Bienvenida',
        subject: 'Llegada',
        body: 'Bienvenidos a Casa Azul',
        created_at: 1,
      });
    },
    { HOUR, PASSWORD, XSS },
  );
}

const rows = (page) => page.getByTestId('conversation-row');
const rowNames = async (page) =>
  (await rows(page).allInnerTexts()).map((t) => t.split('\n')[0].replace(/\s+/g, ' ').trim());
const row = (page, name) => rows(page).filter({ hasText: name });
const bubbles = (page) => page.getByTestId('bubble');
const lastBubble = (page) => bubbles(page).last();
const box = (page) => page.getByRole('textbox', { name: 'Mensaje' });
const sendButton = (page) => page.getByRole('button', { name: 'Enviar', exact: true });
const channelSwitch = (page, label) =>
  page.getByRole('group', { name: 'Canal' }).getByRole('button', { name: label });
const dialog = (page) => page.getByRole('dialog', { name: 'Iniciar Chat 24h' });
const stored = (page, sql, params = []) => inStore(page, (store, [q, p]) => store.query(q, p), [sql, params]);
const messagesOf = (page, conversationId) =>
  stored(page, 'SELECT * FROM messages WHERE conversation_id = ? ORDER BY created_at', [conversationId]);

async function pressed(page) {
  const out = [];
  for (const label of ['Email', 'WhatsApp', 'SMS'])
    if ((await channelSwitch(page, label).getAttribute('aria-pressed')) === 'true') out.push(label);
  return out;
}

/** "Enviar Mensaje" on the guest's row of the travellers page; waits for the guest's thread. */
async function messageFromTravelers(page, rowText, name) {
  await go(page, '/travelers', 'Travelers');
  await page
    .getByTestId('traveler-row')
    .filter({ hasText: rowText })
    .getByRole('button', { name: 'Enviar Mensaje' })
    .click();
  await page.getByTestId('thread-name').filter({ hasText: name }).waitFor();
}

/** Clicks another conversation and back, so the thread is read again. */
async function reselect(page, name, other) {
  await row(page, other).click();
  await page.getByTestId('thread-name').filter({ hasText: other }).waitFor();
  await row(page, name).click();
  await page.getByTestId('thread-name').filter({ hasText: name }).waitFor();
}

// Failed sends are logged on purpose; anything else on the console is a fault.
const unexpected = (problems) => problems.filter((p) => !/(WA|Email) Send Error/.test(p));

describe('unified inbox at 1280 px', () => {
  const browser = browserForFile({ width: 1280, height: 800 });
  before(() => browser.browser.context.addInitScript(fixDraws));

  it('lists, searches and shows guests’ text as text, never as markup, and holds no credential', async () => {
    const { page, problems, dialogs } = await openProject(browser.browser, server);
    await go(page, '/comms', 'Communications');
    await page.getByText('Selecciona una conversación').waitFor();
    await page.getByRole('button', { name: 'Nuevo Chat' }).click();
    await until(() => dialogs.includes('Crea un viajero primero'), 'the alert without travellers');

    await seed(page);
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } })),
    );
    await until(async () => (await rows(page).count()) === 3, 'the three open conversations');
    assert.deepEqual(await rowNames(page), ['Ana García', 'Zoe Martín', 'Eve Nadie']);
    const texts = await rows(page).allInnerTexts();
    assert.match(texts[0], /Casa Azul \.\.\./);
    assert.match(texts[1], /Loft\.\.\./);
    assert.equal(await page.getByTestId('unread-bar').count(), 1);
    await page.getByTestId('connection-badge').filter({ hasText: 'Online - Sincronizando' }).waitFor();

    const search = page.getByRole('searchbox', { name: 'Buscar...' });
    for (const [typed, expected] of [
      ['GARCÍA', ['Ana García']],
      ['agosto', ['Ana García']],
      ['zoe', ['Zoe Martín']],
      ['consulta', ['Eve Nadie']],
      ['nadie en casa', []],
    ]) {
      await search.fill(typed);
      await until(
        async () => JSON.stringify(await rowNames(page)) === JSON.stringify(expected),
        `search ${typed}`,
      );
    }
    await page.getByText('No hay conversaciones.').waitFor();
    await search.fill('');

    await row(page, 'Eve Nadie').click();
    await lastBubble(page).waitFor();
    assert.equal((await lastBubble(page).innerText()).split('\n')[0], XSS);
    assert.equal(await page.getByTestId('thread').locator('img').count(), 0);
    assert.equal(await rows(page).locator('img').count(), 0);
    assert.equal(await row(page, 'Eve Nadie').locator('b').count(), 0);
    assert.equal(await page.locator('b').count(), 0);

    await page.getByRole('button', { name: 'Configurar Cuentas' }).click();
    await page.getByRole('dialog', { name: 'Cuentas Conectadas' }).waitFor();
    await page.getByTestId('account-card').first().waitFor();
    assert.ok(!(await page.content()).includes(PASSWORD), 'the page holds the password');
    await page
      .getByRole('dialog', { name: 'Cuentas Conectadas' })
      .getByRole('button', { name: 'Cerrar' })
      .click();
    await row(page, 'Ana García').click();
    await page.getByTestId('thread-name').filter({ hasText: 'Ana García' }).waitFor();
    await page.screenshot({ path: join(SHOTS, 'inbox-1280.png') });
    assert.ok(!(await page.content()).includes(PASSWORD), 'the page holds the password');
    assert.deepEqual(dialogs, ['Crea un viajero primero'], "no dialog opened from a guest's text");
    assert.deepEqual(unexpected(problems), []);
  });

  it('answers by WhatsApp inside the window, then only with a template; a failed send is retried', async () => {
    const { page, problems, dialogs } = await seeded();
    await row(page, 'Ana García').click();
    await page.getByTestId('window-badge').filter({ hasText: 'Sesión Activa' }).waitFor();
    assert.deepEqual(await pressed(page), ['WhatsApp']);
    assert.equal(await box(page).getAttribute('placeholder'), 'Escribir mensaje por WhatsApp...');

    await page.getByRole('button', { name: 'Asistente' }).click();
    await page.getByRole('button', { name: 'Pensando...' }).waitFor();
    const suggestions = page.getByRole('region', { name: 'Sugerencias IA' });
    await suggestions.getByRole('button').filter({ hasText: 'Directo' }).click();
    assert.equal(await box(page).inputValue(), 'Hola Ana, la red es "VarneloGuest" y la clave: "K3y8abcd".');
    await suggestions.waitFor({ state: 'detached' });

    // blank text queues nothing, not even with Enter
    await box(page).fill('   ');
    assert.ok(await sendButton(page).isDisabled());
    await box(page).press('Enter');
    await page.waitForTimeout(300);
    assert.equal((await messagesOf(page, 'c_wa')).length, 2);

    // no WhatsApp account: the message fails at its first attempt, and the open thread shows it
    await box(page).fill('Os la mando ahora');
    await box(page).press('Enter');
    await lastBubble(page).filter({ hasText: 'Os la mando ahora' }).waitFor();
    assert.equal(await box(page).inputValue(), '');
    const failed = await until(async () => {
      const last = (await messagesOf(page, 'c_wa')).at(-1);
      return last.status === 'FAILED' && last;
    }, 'the failed send');
    assert.equal(failed.account_id, 'default');
    assert.equal(failed.error_message, 'FATAL: Cuenta no encontrada');
    await until(
      async () => (await lastBubble(page).getAttribute('data-status')) === 'FAILED',
      'the open thread showing the failure',
    );
    await page.getByText('FATAL: Cuenta no encontrada').waitFor();
    await reselect(page, 'Ana García', 'Zoe Martín');
    assert.equal(await lastBubble(page).getAttribute('data-status'), 'FAILED');
    await page.getByText('FATAL: Cuenta no encontrada').waitFor();
    await page.screenshot({ path: join(SHOTS, 'inbox-failed-1280.png') });
    // the retry queues it again; the pass gives it up at once, and the thread follows both
    const attempts = () => problems.filter((p) => p.includes(`WA Send Error ${failed.id}`)).length;
    const before = attempts();
    await page.getByRole('button', { name: 'Reintentar' }).click();
    await until(async () => attempts() > before, 'the retried send');
    await until(
      async () => (await lastBubble(page).getAttribute('data-status')) === 'FAILED',
      'the retried send shown failed',
    );
    assert.equal((await messagesOf(page, 'c_wa')).at(-1).status, 'FAILED');

    // the reply closed the window: free text is refused
    await page.getByTestId('window-badge').filter({ hasText: '24h Cerrada' }).waitFor();
    assert.ok(await box(page).isDisabled());
    assert.equal(await box(page).getAttribute('placeholder'), 'Ventana 24h cerrada. Usa una plantilla.');

    // a template chosen and then closed is forgotten with its values
    await page.getByRole('button', { name: 'Reabrir 24h' }).click();
    assert.ok(await dialog(page).getByRole('button', { name: 'Enviar Plantilla' }).isDisabled());
    await dialog(page).getByRole('combobox').selectOption('booking_confirmation');
    await dialog(page)
      .getByText('"Hola {{1}}, tu reserva en {{2}} está confirmada. Fechas: {{3}}."')
      .waitFor();
    assert.equal(await dialog(page).getByRole('textbox').count(), 3);
    await dialog(page).getByPlaceholder('Variable {{1}}').fill('Ana');
    await dialog(page).getByPlaceholder('Variable {{2}}').fill('Casa Azul');
    await page.screenshot({ path: join(SHOTS, 'inbox-template-1280.png') });
    await dialog(page).getByRole('button', { name: 'Cerrar' }).click();
    await channelSwitch(page, 'Email').click();
    assert.equal(await box(page).getAttribute('placeholder'), 'Escribir mensaje por Email...');
    await box(page).fill('Te escribo por email');
    await sendButton(page).click();
    const plain = await until(async () => {
      const last = (await messagesOf(page, 'c_wa')).at(-1);
      return last.body === 'Te escribo por email' && last;
    }, 'the e-mail reply');
    assert.deepEqual(
      [plain.channel, plain.account_id, plain.content_type, plain.metadata_json],
      ['EMAIL', 'acc_mail', 'text/plain', null],
    );

    // the send button on a closed window asks for a template; the dialog starts afresh
    await channelSwitch(page, 'WhatsApp').click();
    await sendButton(page).click();
    await dialog(page).waitFor();
    assert.equal(dialogs.at(-1), 'Ventana de 24h cerrada. Debes usar una plantilla de WhatsApp.');
    assert.equal(await dialog(page).getByRole('combobox').inputValue(), '');
    await dialog(page).getByRole('combobox').selectOption('booking_confirmation');
    await dialog(page).getByPlaceholder('Variable {{1}}').fill('Ana');
    await dialog(page).getByPlaceholder('Variable {{2}}').fill('Casa Azul');
    await dialog(page).getByRole('button', { name: 'Enviar Plantilla' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    const body = 'Hola Ana, tu reserva en Casa Azul está confirmada. Fechas: {{3}}.';
    await lastBubble(page).filter({ hasText: body }).waitFor();
    const sent = await until(async () => {
      const last = (await messagesOf(page, 'c_wa')).at(-1);
      return last.body === body && last;
    }, 'the template message');
    assert.equal(sent.content_type, 'template');
    assert.deepEqual(JSON.parse(sent.metadata_json), {
      name: 'booking_confirmation',
      language: 'es',
      components: [
        {
          type: 'body',
          parameters: [
            { type: 'text', text: 'Ana' },
            { type: 'text', text: 'Casa Azul' },
            { type: 'text', text: '' },
          ],
        },
      ],
    });

    // a saved reply from Marketing fills the composer
    await channelSwitch(page, 'Email').click();
    await page.getByRole('button', { name: 'Plantillas' }).click();
    const saved = page.getByRole('region', { name: 'Plantillas Guardadas' });
    await saved.getByText('Llegada').waitFor();
    await saved.getByRole('button', { name: /Bienvenida/ }).click();
    assert.equal(await box(page).inputValue(), 'Bienvenidos a Casa Azul');
    await saved.waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(problems), []);
  });

  it('leaves channels without a provider waiting, and a reply reopens an archived conversation', async () => {
    const { page, problems } = await seeded();
    await row(page, 'Zoe Martín').click();
    await lastBubble(page).filter({ hasText: 'Gracias' }).waitFor();
    assert.deepEqual(await pressed(page), []);
    await box(page).fill('Hola desde aquí');
    await box(page).press('Enter');
    await channelSwitch(page, 'SMS').click();
    assert.equal(await box(page).getAttribute('placeholder'), 'Escribir mensaje por Email...');
    await box(page).fill('Por SMS');
    await box(page).press('Enter');
    await until(async () => (await messagesOf(page, 'c_air')).length === 3, 'both messages saved');
    await page.clock.fastForward(30_000); // a tick runs both providers
    await page.waitForTimeout(1500);
    const waiting = (await messagesOf(page, 'c_air')).slice(1);
    assert.deepEqual(
      waiting.map((m) => [m.channel, m.status, m.account_id]),
      [
        ['AIRBNB', 'PENDING', 'default'],
        ['SMS', 'PENDING', 'default'],
      ],
    );

    await page.getByRole('tab', { name: 'Archivados' }).click();
    await until(async () => JSON.stringify(await rowNames(page)) === '["Marta Ruiz"]', 'the archived list');
    await row(page, 'Marta Ruiz').click();
    await lastBubble(page).filter({ hasText: 'Todo perfecto' }).waitFor();
    assert.deepEqual(await pressed(page), ['Email']);
    await box(page).fill('¡Volved cuando queráis!');
    await sendButton(page).click();
    await page.getByText('No hay conversaciones.').waitFor();
    const [reopened] = await stored(page, 'SELECT * FROM conversations WHERE id = ?', ['c_arch']);
    assert.equal(reopened.status, 'OPEN');
    assert.equal(reopened.last_message_direction, 'OUTBOUND');
    await page.getByRole('tab', { name: 'Abiertos' }).click();
    await row(page, 'Marta Ruiz').waitFor();
    await page.getByRole('tab', { name: 'Todos' }).click();
    await until(async () => (await rows(page).count()) === 4, 'every conversation');
    assert.deepEqual(unexpected(problems), []);
  });

  it('opens a guest’s chat from the travellers page once, and a conversation named by "?search="', async () => {
    const { page, problems, dialogs } = await seeded();
    const luis = () => stored(page, 'SELECT * FROM conversations WHERE traveler_id = ?', ['t_luis']);
    await messageFromTravelers(page, 'Luis', 'Luis Pérez');
    const [created] = await until(async () => {
      const list = await luis();
      return list.length > 0 && list;
    }, 'the new conversation');
    assert.deepEqual(
      [created.subject, created.last_message_preview, created.last_message_direction, created.status],
      ['Chat con Luis', 'Conversación iniciada', 'OUTBOUND', 'OPEN'],
    );
    assert.equal(created.property_id, 'prop_default');
    await row(page, 'Luis Pérez').waitFor();
    assert.equal(await page.evaluate(() => window.history.state?.usr ?? null), null);

    await channelSwitch(page, 'WhatsApp').click();
    await page.getByTestId('window-badge').filter({ hasText: '24h Cerrada' }).waitFor();
    await sendButton(page).click();
    await dialog(page).waitFor();
    assert.equal(dialogs.at(-1), 'Ventana de 24h cerrada. Debes usar una plantilla de WhatsApp.');
    await dialog(page).getByRole('button', { name: 'Cerrar' }).click();

    await page.goBack();
    await page.locator('main [data-page="Travelers"]').waitFor();
    await page.goForward();
    await page.locator('main [data-page="Communications"]').waitFor();
    await page.waitForTimeout(500);
    assert.equal((await luis()).length, 1, 'back and forward start no second chat');

    // a guest with a conversation gets that one
    await messageFromTravelers(page, 'Ana', 'Ana García');
    await lastBubble(page).filter({ hasText: 'clave del wifi' }).waitFor();
    assert.equal(
      (await stored(page, 'SELECT id FROM conversations WHERE traveler_id = ?', ['t_ana'])).length,
      1,
    );

    await page.evaluate(() => (window.location.hash = '/comms?search=c_xss'));
    await page.getByTestId('thread-name').filter({ hasText: 'Eve Nadie' }).waitFor();
    await until(
      async () => (await page.evaluate(() => window.location.hash)) === '#/comms',
      'the query removed',
    );
    assert.deepEqual(unexpected(problems), []);
  });

  it('"Nuevo Chat" starts an inbound chat for the first traveller, open on WhatsApp for 24 hours', async () => {
    const { page, problems } = await seeded();
    await page.getByRole('button', { name: 'Nuevo Chat' }).click();
    await until(async () => (await rows(page).count()) === 4, 'the new chat listed');
    await page.getByTestId('thread-name').filter({ hasText: 'Ana García' }).waitFor();
    const [made] = await stored(page, 'SELECT * FROM conversations WHERE subject = ?', ['Nueva consulta']);
    assert.deepEqual(
      [made.traveler_id, made.unread_count, made.last_message_direction, made.last_message_preview],
      ['t_ana', 1, 'INBOUND', 'Hola, me interesa el apartamento...'],
    );
    assert.equal(await page.getByText('Selecciona una conversación').count(), 0);
    await channelSwitch(page, 'WhatsApp').click();
    await page.getByTestId('window-badge').filter({ hasText: 'Sesión Activa' }).waitFor();
    await page.clock.fastForward(24 * HOUR);
    await page.getByTestId('window-badge').filter({ hasText: '24h Cerrada' }).waitFor();
    assert.deepEqual(unexpected(problems), []);
  });

  it('queues offline and sends once online; the tick runs only while the inbox is shown', async () => {
    const { page, problems } = await seeded();
    const byBody = async (body) => stored(page, 'SELECT * FROM messages WHERE body = ?', [body]);
    await row(page, 'Eve Nadie').click();
    await lastBubble(page).waitFor();
    await browser.browser.context.setOffline(true);
    await page.getByTestId('connection-badge').filter({ hasText: 'Modo Offline - Cola Activa' }).waitFor();
    await box(page).fill('Escrito sin conexión');
    await box(page).press('Enter');
    await until(async () => (await byBody('Escrito sin conexión')).length === 1, 'the queued message');
    await page.clock.fastForward(30_000);
    await page.waitForTimeout(1500);
    assert.equal((await byBody('Escrito sin conexión'))[0].status, 'PENDING');
    await page.screenshot({ path: join(SHOTS, 'inbox-offline-1280.png') });

    await browser.browser.context.setOffline(false);
    await page.getByTestId('connection-badge').filter({ hasText: 'Online - Sincronizando' }).waitFor();
    await page.clock.fastForward(30_000);
    await until(
      async () => (await byBody('Escrito sin conexión'))[0]?.status === 'SENT',
      'the send once online',
    );
    const [sent] = await byBody('Escrito sin conexión');
    assert.ok(sent.sent_at > 0);
    assert.equal((await byBody('Escrito sin conexión')).length, 1);

    // away from the inbox nothing sends
    await go(page, '/', 'Dashboard');
    await inStore(page, (store) =>
      store.saveMessage({
        id: 'm_later',
        conversation_id: 'c_xss',
        account_id: 'acc_mail',
        direction: 'OUTBOUND',
        channel: 'EMAIL',
        status: 'PENDING',
        body: 'Escrito fuera del buzón',
        content_type: 'text/plain',
        created_at: Date.now(),
        retry_count: 0,
        last_attempt_at: 0,
      }),
    );
    await page.clock.fastForward(90_000);
    await page.waitForTimeout(2000);
    assert.equal((await byBody('Escrito fuera del buzón'))[0].status, 'PENDING');
    await go(page, '/comms', 'Communications');
    await until(
      async () => (await byBody('Escrito fuera del buzón'))[0].status === 'SENT',
      'the send on return',
    );
    assert.deepEqual(unexpected(problems), []);
  });

  it('draws a long list a page at a time as it is scrolled, and searches all of it', async () => {
    const { page, problems } = await seeded();
    await inStore(page, async (store) => {
      const now = Date.now();
      await store.transaction((tx) => {
        for (let i = 0; i < 400; i++) {
          tx.executeWithParams('INSERT INTO travelers (id, nombre) VALUES (?, ?)', [`tb${i}`, `Bulk ${i}`]);
          tx.executeWithParams(
            "INSERT INTO conversations (id, traveler_id, subject, status, last_message_at, tags_json, created_at, updated_at) VALUES (?, ?, 'x', 'OPEN', ?, '[]', ?, ?)",
            [`cb${i}`, `tb${i}`, now - 36_000_000 - i * 1000, now, now],
          );
        }
      });
    });
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } })),
    );
    await until(async () => (await rows(page).count()) === 150, 'the first page of rows');
    for (const shown of [300, 403]) {
      await rows(page).last().scrollIntoViewIfNeeded();
      await until(async () => (await rows(page).count()) === shown, `${shown} rows after scrolling`);
    }
    await page.getByRole('searchbox', { name: 'Buscar...' }).fill('bulk 399');
    await until(async () => JSON.stringify(await rowNames(page)) === '["Bulk 399"]', 'the last row found');
    assert.deepEqual(unexpected(problems), []);
  });

  async function seeded() {
    const opened = await openProject(browser.browser, server);
    await seed(opened.page);
    await go(opened.page, '/comms', 'Communications');
    await until(async () => (await rows(opened.page).count()) === 3, 'the seeded list');
    return opened;
  }
});

describe('unified inbox at 390 px', () => {
  const browser = browserForFile({ width: 390, height: 844 });
  before(() => browser.browser.context.addInitScript(fixDraws));

  it('shows the list and the thread in turn, without sideways scrolling', async () => {
    const { page, problems } = await openProject(browser.browser, server);
    await seed(page);
    await go(page, '/comms', 'Communications');
    await until(async () => (await rows(page).count()) === 3, 'the seeded list');
    const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.equal(await page.getByText('Selecciona una conversación').isVisible(), false);
    await page.screenshot({ path: join(SHOTS, 'inbox-list-390.png') });
    assert.ok((await overflow()) <= 0, 'the list fits');

    await row(page, 'Ana García').click();
    await page.getByTestId('thread-name').filter({ hasText: 'Ana García' }).waitFor();
    assert.equal(await page.getByRole('searchbox', { name: 'Buscar...' }).isVisible(), false);
    await page.screenshot({ path: join(SHOTS, 'inbox-thread-390.png') });
    assert.ok((await overflow()) <= 0, 'the thread fits');
    await page.getByRole('button', { name: 'Volver a la lista' }).click();
    await page.getByRole('searchbox', { name: 'Buscar...' }).waitFor();
    assert.deepEqual(unexpected(problems), []);
  });
});
