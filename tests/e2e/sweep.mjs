/* global window, document, axe, getComputedStyle, requestAnimationFrame */
// The legibility and layout sweep run in a page: axe-core's serious and critical findings, a
// sideways scroll, and floating controls laid over a field or the site builder's canvas.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
export const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/** The options axe runs with: every WCAG A/AA rule, label-in-name included (off by default). */
export const AXE_OPTIONS = {
  runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
  rules: { 'label-content-name-mismatch': { enabled: true } },
  resultTypes: ['violations'],
};

/**
 * Runs in the page (given AXE_OPTIONS): the serious and critical violations as short lines,
 * one per node. axe must already be loaded.
 */
export async function axeFindings(options) {
  const result = await axe.run(document, options);
  const lines = [];
  for (const v of result.violations) {
    if (v.impact !== 'serious' && v.impact !== 'critical') continue;
    for (const node of v.nodes) {
      const why = (node.any[0] ?? node.all[0] ?? node.none[0])?.message ?? '';
      lines.push(`${v.id}: ${node.target.join(' ')} ${node.html.slice(0, 160)} — ${why.slice(0, 160)}`);
    }
  }
  return lines;
}

/**
 * Runs in the page: what is wrong with the layout at this size — a document or main area wider
 * than the window, something sticking out of it, the builder's side panels over its canvas, and
 * fixed controls of the page (not dialogs, toasts or the menu) laid over a form field or the
 * canvas at the end of the page, or over a field the keyboard has just reached.
 */
export async function layoutFindings() {
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const problems = [];
  const root = document.scrollingElement ?? document.documentElement;
  const width = window.innerWidth;
  if (root.scrollWidth > root.clientWidth + 1)
    problems.push(`document ${root.scrollWidth}px wide in a ${root.clientWidth}px window`);
  for (const box of document.querySelectorAll('main'))
    if (box.scrollWidth > box.clientWidth + 1)
      problems.push(
        `${box.tagName.toLowerCase()} scrolls sideways: ${box.scrollWidth}px in ${box.clientWidth}px`,
      );
  // what sticks out of the window on the right although the document clips it
  const seen = new Set();
  for (const el of document.querySelectorAll('main *, [data-builder] *')) {
    const box = el.getBoundingClientRect();
    if (box.width === 0 || box.right <= width + 1) continue;
    let clipped = false;
    for (let up = el.parentElement; up && up !== document.body; up = up.parentElement) {
      const ox = getComputedStyle(up).overflowX;
      if (ox !== 'visible' && up.getBoundingClientRect().right <= width + 1) {
        clipped = true;
        break;
      }
    }
    if (clipped || getComputedStyle(el).visibility === 'hidden') continue;
    const name = `${el.tagName.toLowerCase()}.${String(el.className).split(' ').slice(0, 4).join('.')}`;
    if (seen.has(name)) continue;
    seen.add(name);
    problems.push(`${name} reaches ${Math.round(box.right)}px in a ${width}px window`);
    if (seen.size > 5) break;
  }

  const isFloating = (el) => {
    if (el.closest('[role="dialog"], [aria-modal="true"], [data-sonner-toaster], aside, nav')) return false;
    const style = getComputedStyle(el);
    return style.position === 'fixed' && style.visibility !== 'hidden' && style.display !== 'none';
  };
  const floating = [...document.querySelectorAll('main *, [data-builder] *')].filter((el) => {
    if (!isFloating(el)) return false;
    const box = el.getBoundingClientRect();
    // full-window layers (the builder itself, overlays) are not floating controls
    return box.width > 0 && box.width < width * 0.6 && box.height < window.innerHeight * 0.9;
  });
  const overlaps = (a, b) =>
    a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  const targets = () =>
    [...document.querySelectorAll('main input, main select, main textarea, [data-canvas]')].filter((el) => {
      if (floating.some((f) => f.contains(el))) return false;
      const box = el.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== 'hidden';
    });
  const label = (el) =>
    el.getAttribute('aria-label') ||
    el.closest('label')?.textContent?.trim().slice(0, 40) ||
    el.getAttribute('name') ||
    el.getAttribute('placeholder') ||
    el.tagName.toLowerCase();
  // the builder's side panels sit beside its canvas, never over it
  const canvasArea = document.querySelector('[data-canvas-area]')?.getBoundingClientRect();
  if (canvasArea)
    for (const panel of document.querySelectorAll('[data-builder] [role="complementary"]'))
      if (overlaps(panel.getBoundingClientRect(), canvasArea))
        problems.push(`the panel "${panel.getAttribute('aria-label')}" covers the canvas`);
  const covered = (where) => {
    for (const f of floating) {
      const fb = f.getBoundingClientRect();
      for (const t of targets()) {
        const tb = t.getBoundingClientRect();
        if (tb.bottom > 0 && tb.top < window.innerHeight && overlaps(fb, tb))
          problems.push(`"${f.textContent.trim().slice(0, 30)}" covers ${label(t)} (${where})`);
      }
    }
  };
  if (floating.length > 0) {
    // the end of the page leaves room for what floats over it
    window.scrollTo(0, root.scrollHeight);
    for (const area of document.querySelectorAll('[data-canvas-area]')) area.scrollTop = area.scrollHeight;
    await frame();
    covered('at the end');
    // and a field reached by the keyboard is scrolled clear of it
    for (const field of targets()) {
      if (field.matches('[data-canvas]')) continue;
      window.scrollTo(0, 0);
      field.focus();
      await frame();
      if (document.activeElement !== field) continue;
      const fb = field.getBoundingClientRect();
      for (const f of floating)
        if (overlaps(f.getBoundingClientRect(), fb))
          problems.push(`"${f.textContent.trim().slice(0, 30)}" covers ${label(field)} once focused`);
    }
    document.activeElement?.blur?.();
    window.scrollTo(0, 0);
    for (const area of document.querySelectorAll('[data-canvas-area]')) area.scrollTop = 0;
    await frame();
  }
  return [...new Set(problems)];
}
