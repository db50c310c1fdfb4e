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
 * than the window, something sticking out of it, text cut by the box that holds it, the builder's
 * side panels over its canvas, and fixed or sticky controls of the page (not dialogs, toasts or
 * the menu) laid over a field, a button, a link or a block of the canvas as the page opens, at
 * every step down and at its end, or over a field the keyboard has just reached.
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

  // text cut inside its card: a box that clips what it holds (a scroller shows it by scrolling,
  // an ellipsis says it is cut on purpose)
  const cut = new Set();
  for (const el of document.querySelectorAll('main *, [data-builder] *')) {
    const style = getComputedStyle(el);
    const clips = (axis) => ['hidden', 'clip'].includes(style[axis]);
    if (!clips('overflowX') && !clips('overflowY')) continue;
    if (style.textOverflow === 'ellipsis' || style.display === 'none' || !el.textContent.trim()) continue;
    if (el.closest('[role="dialog"], [data-sonner-toaster], [aria-hidden="true"], .sr-only')) continue;
    if (el.matches('.sr-only')) continue;
    const box = el.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    // what of the text inside lies outside the box that clips it
    for (const inner of el.querySelectorAll('*')) {
      if (inner.children.length || !inner.textContent.trim()) continue;
      const own = getComputedStyle(inner);
      if (own.textOverflow === 'ellipsis' || own.visibility === 'hidden' || inner.closest('.sr-only'))
        continue;
      const ib = inner.getBoundingClientRect();
      if (ib.width === 0 || ib.height === 0) continue;
      // a scroller between them shows the rest by scrolling; an ellipsis between them cuts on purpose
      let shown = false;
      for (let up = inner.parentElement; up && up !== el; up = up.parentElement) {
        const st = getComputedStyle(up);
        if (/(auto|scroll)/.test(st.overflowX + st.overflowY) || st.textOverflow === 'ellipsis') shown = true;
      }
      if (shown) continue;
      const outX = clips('overflowX') && (ib.right > box.right + 1 || ib.left < box.left - 1);
      const outY = clips('overflowY') && (ib.bottom > box.bottom + 1 || ib.top < box.top - 1);
      if (!outX && !outY) continue;
      const line = `"${inner.textContent.trim().slice(0, 30)}" is cut by its box`;
      if (cut.has(line)) continue;
      cut.add(line);
      problems.push(line);
      if (cut.size > 5) break;
    }
    if (cut.size > 5) break;
  }

  const isFloating = (el) => {
    if (el.closest('[role="dialog"], [aria-modal="true"], [data-sonner-toaster], aside, nav')) return false;
    const style = getComputedStyle(el);
    // a table's sticky header is the edge of its own scroller: rows scroll out of view under it
    if (style.position === 'sticky' && el.matches('thead, thead *')) return false;
    return (
      (style.position === 'fixed' || style.position === 'sticky') &&
      style.visibility !== 'hidden' &&
      style.display !== 'none'
    );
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
    [
      ...document.querySelectorAll(
        'main input, main select, main textarea, main button, main a[href], [data-canvas] [data-block-id]',
      ),
    ].filter((el) => {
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
        if (
          tb.bottom > 0 &&
          tb.top < window.innerHeight &&
          overlaps(fb, tb) &&
          !f.contains(t) &&
          !t.contains(f)
        )
          problems.push(`"${f.textContent.trim().slice(0, 30)}" covers ${label(t)} (${where})`);
      }
    }
  };
  if (floating.length > 0) {
    // as the page opens and at every step down, also inside the builder's canvas
    const areas = [root, ...document.querySelectorAll('[data-canvas-area]')];
    for (const area of areas) {
      const step = Math.max(100, Math.floor((area === root ? window.innerHeight : area.clientHeight) / 2));
      for (let top = 0; ; top += step) {
        if (area === root) window.scrollTo(0, top);
        else area.scrollTop = top;
        await frame();
        covered(top === 0 ? 'as it opens' : `${top}px down`);
        if (top >= area.scrollHeight - area.clientHeight) break;
      }
      if (area === root) window.scrollTo(0, 0);
      else area.scrollTop = 0;
    }
    // the end of the page leaves room for what floats over it
    window.scrollTo(0, root.scrollHeight);
    for (const area of document.querySelectorAll('[data-canvas-area]')) area.scrollTop = area.scrollHeight;
    await frame();
    covered('at the end');
    // and a field reached by the keyboard is scrolled clear of it
    for (const field of targets()) {
      if (field.matches('[data-block-id]')) continue;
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
