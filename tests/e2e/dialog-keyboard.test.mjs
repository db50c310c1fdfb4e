/* global document */
// Dialogs by keyboard alone in a real browser: opened from a focused control with Enter, the
// focus is on the dialog's first field, Tab and Shift+Tab go round inside it and never reach the
// page behind, Escape closes it and the focus is back on the control that opened it.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { browserForFile, go, openProject, servedForFile, SHOTS } from './pages.mjs';

const server = servedForFile();
const browser = browserForFile();

/** What has the focus: its accessible name as a user hears it, and whether it is in the dialog. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const labelled = el?.labels?.[0]?.textContent ?? el?.getAttribute('aria-label');
    return {
      name: (labelled ?? el?.textContent ?? '').replace(/\s+/g, ' ').trim(),
      inDialog: Boolean(el?.closest('[role="dialog"][aria-modal="true"]')),
      tag: el?.tagName,
    };
  });

const CASES = [
  {
    name: 'the booking form',
    path: '/bookings',
    page: 'Bookings',
    opener: 'Añadir Reserva',
    dialog: 'Nueva Reserva Manual',
    firstField: 'Propiedad',
  },
  {
    name: 'the new property dialog',
    path: '/properties',
    page: 'Properties',
    opener: 'Crear Propiedad',
    dialog: 'Nueva Propiedad',
    firstField: 'Nombre del Complejo',
  },
];

describe('dialogs by keyboard', () => {
  for (const c of CASES) {
    it(`${c.name}: focus in on open, Tab round inside, Escape closes, focus back on the opener`, async () => {
      const { page, problems } = await openProject(browser, server);
      await go(page, c.path, c.page);
      const opener = page.getByRole('button', { name: c.opener, exact: true });
      await opener.focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: c.dialog });
      await dialog.waitFor();

      await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]'));
      const first = await focused(page);
      assert.equal(first.name, c.firstField, 'the first field has the focus on open');

      // forward round: every stop is inside, and the round comes back to the first field
      const stops = [];
      for (;;) {
        await page.keyboard.press('Tab');
        const now = await focused(page);
        assert.ok(now.inDialog, `Tab ${stops.length + 1} left the dialog for "${now.name}" (${now.tag})`);
        if (now.name === first.name && now.tag === first.tag) break;
        stops.push(now.name);
        assert.ok(stops.length < 200, 'Tab comes back to the first field');
      }
      assert.ok(stops.length >= 2, `the round passes the dialog's controls: ${stops.join(' | ')}`);

      // backward from the first field wraps to the last control, then walks back
      for (const expected of [stops.at(-1), stops.at(-2)]) {
        await page.keyboard.press('Shift+Tab');
        const now = await focused(page);
        assert.ok(
          now.inDialog && now.name === expected,
          `Shift+Tab reaches "${expected}", not "${now.name}"`,
        );
      }
      await page.screenshot({ path: join(SHOTS, `dialog-keyboard-${c.page}.png`) });

      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.waitForFunction(() => !document.activeElement?.closest('[role="dialog"]'));
      assert.equal((await focused(page)).name, c.opener, 'the focus is back on the opener');
      assert.deepEqual(problems, []);
    });
  }

  it("a narrow window's menu drawer holds the focus too, and closes once the window is wide", async () => {
    const { page, problems } = await openProject(browser, server);
    await page.setViewportSize({ width: 390, height: 844 });
    const opener = page.getByRole('button', { name: 'Menú', exact: true });
    await opener.focus();
    await page.keyboard.press('Enter');
    const drawer = page.getByRole('dialog', { name: 'Menú' });
    await drawer.waitFor();
    await page.waitForFunction(() => document.activeElement?.closest('[role="dialog"]'));
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Shift+Tab');
      assert.ok((await focused(page)).inDialog, `Shift+Tab ${i + 1} stays in the drawer`);
    }
    await page.keyboard.press('Escape');
    await drawer.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Menú');

    await page.keyboard.press('Enter');
    await drawer.waitFor();
    await page.setViewportSize({ width: 1280, height: 800 });
    await drawer.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
  });
});
