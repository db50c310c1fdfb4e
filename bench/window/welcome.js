// A start with no workspace remembered: the wall clock when the welcome card is first drawn.
await new Promise((resolve) => {
  const seen = () => {
    const card = [...document.querySelectorAll('button')].some((b) =>
      b.textContent.includes('Elegir carpeta de trabajo'),
    );
    if (!card) return false;
    requestAnimationFrame(() => resolve());
    return true;
  };
  if (seen()) return;
  const watch = new MutationObserver(() => seen() && watch.disconnect());
  watch.observe(document.body, { childList: true, subtree: true });
});
return { at: performance.timeOrigin + performance.now() };
