/* global window, document */
// "Buzón Unificado" in a real browser on a seeded project: the list and its search, the thread
// and the composer with WhatsApp's 24-hour window and its templates, saved replies and
// suggestions, retries, arrival from the travellers' page and by "?search=", the offline queue,
// and the channel tick that runs only while the inbox is shown.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { SHOTS, browserForFile, go, inStore, openProject, servedForFile } from './pages.mjs';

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

async function until(check, what, timeout = 10_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function pressed(page) {
  const out = [];
  for (const label of ['Email', 'WhatsApp', 'SMS'])
    if ((await channelSwitch(page, label).getAttribute('aria-pressed')) === 'true') out.push(label);
  return out;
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

  it('lists, searches and shows guests’ text as text, never as markup, and holds no credential', async () => {
    await browser.browser.context.addInitScript(fixDraws);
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
    assert.ok(
      !dialogs.some((d) => d.includes('1')),
      `no dialog opened from a guest's text: ${dialogs.join(' | ')}`,
    );
    assert.deepEqual(unexpected(problems), []);
  });
});
