// A start over the remembered workspace: the wall clock when its layout is first drawn.
const early = Boolean(document.querySelector('aside'));
await new Promise((resolve) => {
  const seen = () => {
    if (!document.querySelector('aside') && !document.querySelector('[data-testid="workspace-error"]'))
      return false;
    requestAnimationFrame(() => resolve());
    return true;
  };
  if (seen()) return;
  const watch = new MutationObserver(() => seen() && watch.disconnect());
  watch.observe(document.body, { childList: true, subtree: true });
});
const error = document.querySelector('[data-testid="workspace-error"]')?.textContent ?? null;
return { at: performance.timeOrigin + performance.now(), early, error };
