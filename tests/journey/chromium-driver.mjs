/* global window, document*/
// The journey's driver in Chromium (playwright-core): real clicks and typing through
// locators, a browser-library project in place of the desktop's workspace folder, and the
// page closed and opened again in the same profile for the reopen.
import fs from 'node:fs';
import path from 'node:path';

const WAIT = 30000;

/** The focused control as a user hears it: its label or name, where it is, what it holds. */
function focusedControl() {
  const el = document.activeElement;
  const label = el?.labels?.[0]?.textContent ?? el?.getAttribute('aria-label') ?? el?.textContent ?? '';
  return {
    name: label.replace(/\s+/g, ' ').trim(),
    tag: el?.tagName ?? '',
    inDialog: Boolean(el?.closest('[role="dialog"]')),
    value: el?.value ?? '',
    chosen: el?.tagName === 'SELECT' ? (el.selectedOptions[0]?.textContent ?? '').trim() : '',
  };
}

/**
 * A driver on `browser` (tests/e2e/browser.mjs's launch) for the app served at `url`;
 * screenshots go to `shots`. `problems` gathers the page's errors.
 */
export async function chromiumDriver(browser, url, shots) {
  const problems = [];
  const dialogs = [];
  let page;

  async function openPage() {
    ({ page } = await browser.newPage());
    page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
    page.removeAllListeners('dialog');
    page.on('dialog', (dialog) => {
      dialogs.push([dialog.type(), dialog.message()]);
      void dialog.accept();
    });
    await page.addInitScript(() => {
      const shown = (window.shownTexts = []);
      new window.MutationObserver(() => {
        for (const t of document.querySelectorAll('[data-sonner-toast]'))
          if (t.textContent && !shown.includes(t.textContent)) shown.push(t.textContent);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(url);
  }

  function locate(target) {
    if (typeof target === 'string') target = { role: 'button', name: target };
    let root = page;
    if (target.within)
      root = locate(typeof target.within === 'string' ? { css: target.within } : target.within);
    let found;
    if (target.css) {
      found = root.locator(target.css);
      if (target.hasText) found = found.filter({ hasText: target.hasText });
    } else if (target.role) {
      found = root.getByRole(target.role, { name: target.name, exact: typeof target.name === 'string' });
    } else if (target.label) {
      found = root.getByLabel(target.label, { exact: typeof target.label === 'string' });
    } else {
      found = root.getByText(target.text);
    }
    return found.first();
  }

  // A toast may come and go while the page is busy; those seen are kept in the page.
  async function seeText(target, timeout) {
    const onScreen = locate(target).waitFor({ timeout });
    if (target.within) return onScreen;
    const toasted = page.waitForFunction((t) => window.shownTexts.some((s) => s.includes(t)), target.text, {
      timeout,
      polling: 100,
    });
    // whichever comes first; the other's timeout is not a failure
    return Promise.any([onScreen, toasted]).catch((err) => Promise.reject(err.errors[0]));
  }

  async function inPage(fn, arg) {
    return page.evaluate(
      async ([body, a]) => {
        const store = window.projectManager?.getStore();
        return new Function('store', 'arg', `return (${body})(store, arg);`)(store, a);
      },
      [fn.toString(), arg],
    );
  }

  const d = {
    desktop: false,
    problems,
    dialogs,
    get page() {
      return page;
    },
    async go(hash, name) {
      await page.evaluate((h) => (window.location.hash = h), hash);
      await page.locator(`main [data-page="${name}"]`).waitFor({ timeout: WAIT });
    },
    click: (target) => locate(target).click({ timeout: WAIT }),
    fill: (target, value) => locate(target).fill(String(value), { timeout: WAIT }),
    async select(target, option) {
      const control = locate(target);
      await control
        .locator('option')
        .filter({ hasText: option })
        .or(control.locator(`option[value="${option}"]`))
        .first()
        .waitFor({ state: 'attached', timeout: WAIT });
      const value = await control.evaluate(
        (el, o) => [...el.options].find((x) => x.value === o || x.textContent.trim() === o)?.value,
        option,
      );
      await control.selectOption(value ?? option, { timeout: WAIT });
    },
    check: (target) => locate(target).check({ timeout: WAIT }),
    // the keyboard, as a user presses it: keys such as 'Tab', 'Shift+Tab', 'Enter', text typed
    press: (key) => page.keyboard.press(key),
    type: (text) => page.keyboard.type(String(text)),
    // Chromium's date field moves on to its next part once one is typed whole
    typeDateParts: (parts) => page.keyboard.type(parts.join('')),
    focused: () => page.evaluate(focusedControl),
    file: (target, file) =>
      locate(target).setInputFiles(
        { name: file.name, mimeType: file.type, buffer: Buffer.from(file.base64, 'base64') },
        { timeout: WAIT },
      ),
    see(target, { timeout = WAIT } = {}) {
      if (typeof target === 'object' && target.text && !target.css) return seeText(target, timeout);
      return locate(target).waitFor({ timeout });
    },
    gone: (target) => locate(target).waitFor({ state: 'detached', timeout: WAIT }),
    async value(target, expected, { timeout = WAIT } = {}) {
      const control = locate(target);
      const end = Date.now() + timeout;
      for (;;) {
        const now = await control.inputValue({ timeout: WAIT });
        if (now === expected) return;
        if (Date.now() > end) throw new Error(`${JSON.stringify(target)} holds "${now}", not "${expected}"`);
        await new Promise((r) => setTimeout(r, 200));
      }
    },
    async until(fn, arg, what, { timeout = WAIT } = {}) {
      const end = Date.now() + timeout;
      while (!(await inPage(fn, arg))) {
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 200));
      }
    },
    inPage,
    async chooseFolder() {
      await openPage();
      await page.getByRole('button', { name: /^Nuevo Proyecto/ }).click({ timeout: WAIT });
    },
    // The tab is closed as a user closes it: when its leave guard asks, the user stays,
    // saves with the sidebar's button and closes again. The browser remembers the active
    // project and opens it by itself, as the window does.
    async reopen() {
      let guarded = false;
      page.removeAllListeners('dialog');
      page.on('dialog', (dialog) => {
        dialogs.push([dialog.type(), dialog.message()]);
        if (dialog.type() === 'beforeunload') {
          guarded = true;
          void dialog.dismiss();
        } else void dialog.accept();
      });
      const closed = page.waitForEvent('close', { timeout: 0 });
      const asked = page.waitForEvent('dialog', {
        predicate: (x) => x.type() === 'beforeunload',
        timeout: 0,
      });
      await page.close({ runBeforeUnload: true });
      await Promise.race([closed, asked]);
      if (guarded && !page.isClosed()) {
        await page.getByRole('button', { name: 'GUARDAR CAMBIOS', exact: true }).click({ timeout: WAIT });
        await page.getByText('Cambios guardados').waitFor({ timeout: WAIT });
        await page.close();
      }
      await openPage();
    },
    // The vault downloads from a helper window when it may open one, else from the page.
    async backupFile(name) {
      const download = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no backup downloaded')), 120000);
        const take = (dl) => {
          clearTimeout(timer);
          resolve(dl);
        };
        page.once('download', take);
        browser.context.once('page', (helper) => helper.once('download', take));
        locate(name).click({ timeout: WAIT }).catch(reject);
      });
      const file = path.join(shots, download.suggestedFilename());
      await download.saveAs(file);
      return {
        name: download.suggestedFilename(),
        type: 'application/zip',
        base64: fs.readFileSync(file).toString('base64'),
      };
    },
    shot: (name) => page.screenshot({ path: path.join(shots, `${name}.png`) }),
  };
  return d;
}
