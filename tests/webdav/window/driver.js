// A window driven step by step from the test: it asks the test's control address for the next
// step, does it as a user would (the sync tab's buttons, the toasts shown) and posts back what
// it saw. @KIND@: "workspace" (chosen on the welcome card: the answers give the folder) or
// "folder" (the project folder the last run remembered).
@PRELUDE@
const CONTROL = @CONTROL@;
const KIND = @KIND@;
const pm = async () => projectManager();
const store = async () => (await pm()).getStore();
const syncTab = () => document.querySelector('[data-tab="sync"]');
async function openSyncTab() {
  if (!location.hash.startsWith('#/settings')) location.hash = '#/settings';
  if (!syncTab())
    (
      await until(
        () => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.includes('Sincronización')),
        'the sync tab',
      )
    ).click();
  return until(syncTab, 'the sync tab');
}
const tabButton = (text) =>
  [...(syncTab()?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim().startsWith(text));
// The native dialogs shown so far (the test host answers them and keeps their record).
const nativeDialogs = async () => (await window.webkit.messageHandlers.varneloTest.postMessage('dialogs')).dialogs;
// Every toast shown, in order, each time it is shown (the same text again counts again, and
// a toast whose element changes its text, as a progress toast turning into its result, counts
// each text).
const shownToasts = [];
const toastText = new WeakMap();
new MutationObserver(() => {
  for (const t of document.querySelectorAll('[data-sonner-toast]')) {
    if (!t.textContent || toastText.get(t) === t.textContent) continue;
    toastText.set(t, t.textContent);
    shownToasts.push(t.textContent);
  }
}).observe(document, { subtree: true, childList: true, characterData: true });
const steps = {
  async open() {
    const shown = await until(
      () => document.querySelector('aside') || (KIND === 'workspace' && button('Elegir carpeta de trabajo')),
      'the project or the welcome card',
      180000,
    );
    if (shown.tagName === 'BUTTON') shown.click();
    await until(() => document.querySelector('aside'), 'the project opened', 180000);
    return { id: (await pm()).getCurrentProjectId() };
  },
  async account({ url, user, pass }) {
    await openSyncTab();
    const toggle = await until(() => syncTab().querySelector('[role="switch"]'), 'the sync switch');
    if (!toggle.checked) toggle.click();
    await until(() => control('URL WebDAV (Endpoint)'), 'the account fields');
    fill(control('URL WebDAV (Endpoint)'), url);
    fill(control('Usuario'), user);
    fill(control('Contraseña / App Token'), pass);
    const before = shownToasts.length;
    await click('Guardar Cambios');
    await until(() => shownToasts.slice(before).includes('Configuración guardada'), 'the saved account');
    return {};
  },
  // Presses a sync button and waits for the run's outcome: a toast that is not the one of
  // a run going on, or a question (a conflict), and the tab taking presses again.
  async press({ name, wait = true }) {
    await openSyncTab();
    const before = shownToasts.length;
    const asked = (await nativeDialogs()).length;
    const b = await until(() => (tabButton(name) && !tabButton(name).disabled ? tabButton(name) : null), `button ${name}`);
    // the longest a 5 ms timer of the page waits during the run (what a bench reads)
    let last = performance.now();
    let longest = 0;
    const probe = setInterval(() => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
    }, 5);
    const t0 = performance.now();
    b.click();
    if (!wait) {
      clearInterval(probe);
      return {};
    }
    const started = Date.now();
    const ended = () => shownToasts.slice(before).some((t) => !/^(Subiendo|Comprobando)/.test(t));
    for (let dialogs = []; ; await sleep(100)) {
      dialogs = (await nativeDialogs()).slice(asked);
      if ((ended() || dialogs.length) && tabButton(name) && !tabButton(name).disabled) {
        clearInterval(probe);
        return {
          ms: performance.now() - t0,
          longest,
          toasts: shownToasts.slice(before).filter((t) => !/^(Subiendo|Comprobando)/.test(t)),
          dialogs: dialogs.map((d) => d.message),
          tab: syncTab()?.innerText ?? '',
        };
      }
      if (Date.now() - started > 150000) {
        clearInterval(probe);
        throw new Error(
          `no outcome of ${name} after 150 s: toasts ${JSON.stringify(shownToasts.slice(before))}, ` +
            `questions ${JSON.stringify(dialogs)}, button ${tabButton(name) ? (tabButton(name).disabled ? 'disabled' : 'enabled') : 'gone'}`,
        );
      }
    }
  },
  async save() {
    await (await pm()).saveProject();
    return {};
  },
  async tabText() {
    return { tab: (await openSyncTab()).innerText };
  },
  async addBooking({ name }) {
    await (await store()).transaction((tx) =>
      tx.executeWithParams(
        "INSERT INTO bookings (id, guest_name, check_in, check_out, status) VALUES (?, ?, '2026-05-01', '2026-05-03', 'confirmed')",
        [name, name],
      ),
    );
    return {};
  },
  async guests() {
    const rows = await (await store()).query("SELECT guest_name FROM bookings WHERE guest_name LIKE 'r%' ORDER BY 1");
    return { names: rows.map((r) => r.guest_name) };
  },
  // The window's close button, as a user clicks it while the page goes on.
  async close() {
    window.webkit.messageHandlers.varneloTest.postMessage('close');
    return {};
  },
};
let answer = { ready: true };
for (;;) {
  const reply = await fetch(`${CONTROL}/next`, { method: 'POST', body: JSON.stringify(answer) });
  const step = await reply.json();
  if (step.op === 'quit') return { quit: true };
  if (step.op === 'idle') {
    answer = { idle: true };
    continue;
  }
  try {
    answer = { ok: true, value: await steps[step.op](step.args ?? {}) };
  } catch (err) {
    answer = { ok: false, error: String(err?.message ?? err), page: document.body.innerText.slice(0, 400) };
  }
}
