/* global window, document, location, getComputedStyle, CSS, Event, MutationObserver, atob, DataTransfer, File, requestAnimationFrame, fetch, setTimeout, URLSearchParams */
// The journey's driver inside the desktop window's page: it finds elements as a user sees
// them (visible, by role and name, by label, by text), acts on them as React sees a user do
// it, and waits on the page's state. The host answers native dialogs from its queue; the
// test's server takes the screenshots.
// eslint-disable-next-line @typescript-eslint/no-unused-vars -- called by the script built around it
function windowDriver(shotUrl) {
  const WAIT = 30000;
  const problems = [];
  window.addEventListener('error', (e) => problems.push(`pageerror: ${e.message}`));
  const shown = [];
  new MutationObserver(() => {
    for (const t of document.querySelectorAll('[data-sonner-toast]'))
      if (t.textContent && !shown.includes(t.textContent)) shown.push(t.textContent);
  }).observe(document, { subtree: true, childList: true, characterData: true });

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const describe = (t) =>
    typeof t === 'string' ? t : JSON.stringify(t, (k, v) => (v instanceof RegExp ? String(v) : v));
  async function until(test, what, ms = WAIT) {
    const end = Date.now() + ms;
    for (;;) {
      const v = await test();
      if (v) return v;
      if (Date.now() > end)
        throw new Error(
          `timed out waiting for ${what}; the page shows: ${(document.querySelector('main') ?? document.body).innerText.slice(0, 400)}`,
        );
      await sleep(100);
    }
  }
  const visible = (el) => {
    if (!el.getClientRects().length) return false;
    const style = getComputedStyle(el);
    return style.visibility !== 'hidden' && !el.closest('[hidden]');
  };
  const squash = (s) => (s || '').replace(/\s+/g, ' ').trim();
  const matches = (text, name) => (name instanceof RegExp ? name.test(text) : text === name);
  // as Playwright reads `hasText` and text: a pattern, or a substring in any case
  const holds = (text, wanted) =>
    wanted instanceof RegExp
      ? wanted.test(text || '')
      : squash(text).toLowerCase().includes(squash(wanted).toLowerCase());
  const nameOf = (el) => {
    if (el.getAttribute('aria-label')) return squash(el.getAttribute('aria-label'));
    const by = el.getAttribute('aria-labelledby');
    if (by)
      return squash(
        by
          .split(' ')
          .map((id) => document.getElementById(id)?.textContent)
          .join(' '),
      );
    if (el.id) {
      const label = document.querySelector(`label[for="${CSS.escape(el.id)}"]`);
      if (label && ['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName)) return squash(label.textContent);
    }
    return squash(el.textContent);
  };
  const ROLES = {
    button: 'button, [role="button"], input[type="button"], input[type="submit"]',
    tab: '[role="tab"]',
    link: 'a[href], [role="link"]',
    switch: '[role="switch"]',
    checkbox: 'input[type="checkbox"], [role="checkbox"]',
    textbox: 'input:not([type]), input[type="text"], textarea, [role="textbox"]',
    combobox: 'select, [role="combobox"]',
  };
  const controlOf = (label) =>
    label.control ??
    label.querySelector('input, textarea, select') ??
    (label.htmlFor && document.getElementById(label.htmlFor));
  // Every element the target names, in document order (the first is the one acted on).
  function all(target) {
    if (typeof target === 'string') target = { role: 'button', name: target };
    const roots = target.within
      ? all(typeof target.within === 'string' ? { css: target.within } : target.within)
      : [document];
    const out = [];
    for (const root of roots) {
      let found;
      if (target.css) {
        found = [...root.querySelectorAll(target.css)].filter(
          (el) =>
            !target.hasText || holds(el.innerText, target.hasText) || holds(el.textContent, target.hasText),
        );
        // what a user cannot see is not there, except the inputs that pages hide on purpose
        found = found.filter((el) => el.matches('input[type="file"], option') || visible(el));
      } else if (target.role) {
        found = [...root.querySelectorAll(ROLES[target.role])].filter(
          // as Playwright's roles: what assistive technology is told to skip has none
          (el) => visible(el) && !el.closest('[aria-hidden="true"]') && matches(nameOf(el), target.name),
        );
      } else if (target.label) {
        const byLabel = [...root.querySelectorAll('label')]
          .filter((l) => matches(squash(l.textContent), target.label))
          .map(controlOf)
          .filter(Boolean);
        const byAria = [...root.querySelectorAll('[aria-label]')].filter((el) =>
          matches(squash(el.getAttribute('aria-label')), target.label),
        );
        found = [...byLabel, ...byAria].filter((el) => el.type === 'file' || visible(el));
      } else {
        found = (root === document ? [document.body] : [root]).filter((el) =>
          holds(el.innerText, target.text),
        );
      }
      out.push(...found);
    }
    return out;
  }
  const one = (target, ms) => until(() => all(target)[0], describe(target), ms);
  const enabled = (target) =>
    until(() => all(target).find((el) => !el.disabled), `${describe(target)} enabled`);
  function setValue(el, value) {
    const proto = Object.getPrototypeOf(el);
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
    if (el.tagName !== 'SELECT') el.dispatchEvent(new Event('change', { bubbles: true }));
  }
  const store = () => window.projectManager?.getStore();

  // Keys come from the X server (the test's server presses them on the display), so they reach
  // the page as a user's do; the page counts the presses it has seen, to wait for each one.
  let keysSeen = 0;
  window.addEventListener(
    'keydown',
    (e) => {
      if (!['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) keysSeen += 1;
    },
    true,
  );
  const X_KEYS = {
    Enter: 'Return',
    Escape: 'Escape',
    Tab: 'Tab',
    ArrowDown: 'Down',
    ArrowUp: 'Up',
    ArrowRight: 'Right',
  };
  const xKey = (key) =>
    key
      .split('+')
      .map((part) => ({ Shift: 'shift', Control: 'ctrl' })[part] ?? X_KEYS[part] ?? part)
      .join('+');
  async function onDisplay(what, query, presses) {
    const before = keysSeen;
    const answer = await fetch(`${shotUrl}/${what}?${new URLSearchParams(query)}`);
    if (!answer.ok) throw new Error(`${what} ${JSON.stringify(query)}: ${await answer.text()}`);
    await until(() => keysSeen >= before + presses, `the page to see ${JSON.stringify(query)}`);
    // what the keys do (a focus moved, a dialog opened) is painted by the next frame
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }
  function focusedControl() {
    const el = document.activeElement;
    const label = el?.labels?.[0]?.textContent ?? el?.getAttribute('aria-label') ?? el?.textContent ?? '';
    return {
      name: squash(label),
      tag: el?.tagName ?? '',
      inDialog: Boolean(el?.closest('[role="dialog"]')),
      value: el?.value ?? '',
      chosen: el?.tagName === 'SELECT' ? squash(el.selectedOptions[0]?.textContent) : '',
    };
  }

  return {
    desktop: true,
    problems,
    async go(hash, name) {
      location.hash = hash;
      await one({ css: `main [data-page="${name}"]` });
    },
    async click(target) {
      const el = await enabled(target);
      el.scrollIntoView({ block: 'center' });
      el.click();
    },
    async fill(target, value) {
      const el = await enabled(target);
      el.focus();
      setValue(el, String(value));
    },
    async select(target, option) {
      const el = await enabled(target);
      const choice = await until(
        () => [...el.options].find((o) => o.value === option || squash(o.textContent) === option),
        `the option ${option} of ${describe(target)}`,
      );
      setValue(el, choice.value);
    },
    press: (key) => onDisplay('keys', { keys: xKey(key) }, 1),
    type: (text) => onDisplay('type', { text: String(text) }, [...String(text)].length),
    // WebKit's date field keeps the focus on a part until the arrow key moves it on
    async typeDateParts(parts) {
      for (const [i, part] of parts.entries()) {
        if (i > 0) await onDisplay('keys', { keys: xKey('ArrowRight') }, 1);
        await onDisplay('type', { text: part }, part.length);
      }
    },
    focused: async () => focusedControl(),
    async check(target) {
      const el = await enabled(target);
      const on = () => el.checked ?? el.getAttribute('aria-checked') === 'true';
      if (!on()) el.click();
      await until(on, `${describe(target)} checked`);
    },
    async file(target, file) {
      const input = await one(target);
      const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
      const files = new DataTransfer();
      files.items.add(new File([bytes], file.name, { type: file.type }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    },
    async see(target, { timeout = WAIT } = {}) {
      if (typeof target === 'object' && target.text && !target.css && !target.within)
        return until(
          () => holds(document.body.innerText, target.text) || shown.some((t) => holds(t, target.text)),
          describe(target),
          timeout,
        );
      return one(target, timeout);
    },
    gone: (target) => until(() => all(target).length === 0, `${describe(target)} gone`),
    async value(target, expected, { timeout = WAIT } = {}) {
      await until(
        () => all(target)[0]?.value === expected,
        `${describe(target)} to hold "${expected}" (holds "${all(target)[0]?.value}")`,
        timeout,
      );
    },
    until: (fn, arg, what, { timeout = WAIT } = {}) => until(() => fn(store(), arg), what, timeout),
    inPage: async (fn, arg) => fn(store(), arg),
    chooseFolder: () => one('Elegir carpeta de trabajo').then((el) => el.click()),
    // the host opened the window again; the page opens the project by itself
    reopen: async () => {},
    backupFile: async () => {
      throw new Error('the window backs up into the workspace');
    },
    async shot(name) {
      // the frame of the last change painted first
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const answer = await fetch(`${shotUrl}/shot?name=${encodeURIComponent(name)}`);
      if (!answer.ok) throw new Error(`screenshot ${name}: ${await answer.text()}`);
    },
  };
}
