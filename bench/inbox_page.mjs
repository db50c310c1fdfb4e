/* global window, document, HTMLInputElement */
// The inbox in Chromium over 5,000 conversations, 10,000 travellers and 50 accounts: route to
// a filled list, one reload after a data-changed signal, one search keystroke, and a thread of
// 2,000 messages selected; the JS heap after each. Figures only; nothing is asserted.
import { launch, serve } from '../tests/e2e/browser.mjs';
import { median, timeToPaint } from './page-timing.mjs';

const CONVERSATIONS = 5000;
const TRAVELERS = 10000;
const ACCOUNTS = 50;
const THREAD = 2000;
// the list draws its first 150 rows, more as it is scrolled
const FIRST_ROWS = 150;
const RUNS = Number(process.env.BENCH_RUNS ?? 5);

const server = await serve();
const browser = await launch();

async function heapMb(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const { metrics } = await cdp.send('Performance.getMetrics');
  await cdp.detach();
  return (metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0) / (1024 * 1024);
}

const type = (value) => () => {
  const el = document.querySelector('input[type="search"]');
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
};

try {
  // the simulated channels draw 0.5: sends succeed, no mail and no guest arrive during the run
  await browser.context.addInitScript(() => (Math.random = () => 0.5));
  const { page } = await browser.newPage();
  page.setDefaultTimeout(300000);
  await page.goto(server.url);
  await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click();
  await page.locator('aside').waitFor();
  await page.evaluate(
    async ({ CONVERSATIONS, TRAVELERS, ACCOUNTS, THREAD }) => {
      const store = window.projectManager.getStore();
      const now = Date.now();
      await store.transaction((tx) => {
        for (let i = 0; i < TRAVELERS; i++)
          tx.executeWithParams('INSERT INTO travelers (id, nombre, apellidos, email) VALUES (?, ?, ?, ?)', [
            `t${i}`,
            `Huésped ${i}`,
            `Apellido ${i % 500}`,
            `h${i}@correo.es`,
          ]);
        for (let i = 0; i < CONVERSATIONS; i++)
          tx.executeWithParams(
            "INSERT INTO conversations (id, traveler_id, subject, status, last_message_at, last_message_preview, unread_count, tags_json, created_at, updated_at, last_message_direction) VALUES (?, ?, ?, 'OPEN', ?, ?, ?, '[]', ?, ?, 'INBOUND')",
            [`c${i}`, `t${i * 2}`, `Asunto ${i}`, now - i * 60_000, `Vista previa ${i}`, i % 4, now, now],
          );
        for (let m = 0; m < THREAD; m++)
          tx.executeWithParams(
            "INSERT INTO messages (id, conversation_id, account_id, direction, channel, status, body, content_type, created_at) VALUES (?, 'c0', 'a0', ?, 'EMAIL', 'DELIVERED', ?, 'text/plain', ?)",
            [
              `m${m}`,
              m % 2 ? 'OUTBOUND' : 'INBOUND',
              `Mensaje ${m}\nsegunda línea`,
              now - (THREAD - m) * 1000,
            ],
          );
        for (let a = 0; a < ACCOUNTS; a++)
          tx.executeWithParams(
            'INSERT INTO communication_accounts (id, name, type, config_json, is_active, created_at) VALUES (?, ?, ?, ?, 1, ?)',
            [
              `a${a}`,
              `cuenta${a}@casa.es`,
              a % 2 ? 'WHATSAPP' : 'EMAIL',
              JSON.stringify({ provider: 'GMAIL', email: `cuenta${a}@casa.es`, imap_host: 'imap.gmail.com' }),
              a,
            ],
          );
      });
    },
    { CONVERSATIONS, TRAVELERS, ACCOUNTS, THREAD },
  );
  const before = await heapMb(page);

  const open = await timeToPaint(
    page,
    () => (window.location.hash = '/comms'),
    () => document.querySelectorAll('[data-testid="conversation-row"]').length > 0,
  );
  const openHeap = await heapMb(page);

  const reloads = [];
  for (let r = 0; r < RUNS; r++) {
    const mark = `Cambio ${r}`;
    await page.evaluate(
      ([m]) =>
        window.projectManager
          .getStore()
          .executeWithParams('UPDATE conversations SET last_message_preview = ? WHERE id = ?', [m, 'c0']),
      [mark],
    );
    reloads.push(
      await timeToPaint(
        page,
        new Function(
          `return () => window.dispatchEvent(new CustomEvent('varnelo:data-changed', { detail: { entity: 'all' } }))`,
        )(),
        new Function(
          `return () => document.querySelector('[data-testid="conversation-row"]')?.textContent.includes(${JSON.stringify(mark)})`,
        )(),
      ),
    );
  }

  // the rows each search leaves, counted here as the page matches them
  const expected = (v) => {
    let n = 0;
    for (let i = 0; i < CONVERSATIONS; i++) {
      const t = i * 2;
      if ([`huésped ${t}`, `apellido ${t % 500}`, `asunto ${i}`].some((s) => s.includes(v))) n++;
    }
    return n;
  };
  const keys = [];
  for (const v of ['apellido 7', '', 'huésped 12', '', 'asunto 49', '']) {
    const n = Math.min(expected(v), FIRST_ROWS);
    const ms = await timeToPaint(
      page,
      new Function(`(${type.toString()})(${JSON.stringify(v)})();`),
      new Function(
        `return () => document.querySelectorAll('[data-testid="conversation-row"]').length === ${n}`,
      )(),
    );
    if (v) keys.push(ms);
  }

  const thread = await timeToPaint(
    page,
    () => document.querySelector('[data-testid="conversation-row"]').click(),
    () => document.querySelectorAll('[data-testid="bubble"]').length === 2000,
  );
  const threadHeap = await heapMb(page);

  console.log(
    `inbox, ${CONVERSATIONS} conversations, ${TRAVELERS} travellers, ${ACCOUNTS} accounts: route to first rows drawn ${open.toFixed(0)} ms (JS heap ${before.toFixed(1)} → ${openHeap.toFixed(1)} MB); reload after a data-changed signal median ${median(reloads).toFixed(0)} ms; search keystroke median ${median(keys).toFixed(0)} ms; thread of ${THREAD} messages selected ${thread.toFixed(0)} ms (JS heap ${threadHeap.toFixed(1)} MB); reload / keystroke ${(median(reloads) / median(keys)).toFixed(1)}x`,
  );
} finally {
  await browser.close();
  await server.close();
}
