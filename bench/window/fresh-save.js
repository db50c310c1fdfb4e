// A save as Guardar runs it in a new window over the workspace, once start-up has settled: the
// same save as after a sync, without the heap the sync leaves behind.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
await sleep(5000);
const t0 = performance.now();
let last = t0;
const gaps = [];
const probe = setInterval(() => {
  const now = performance.now();
  if (now - last > 30) gaps.push([Math.round(last - t0), Math.round(now - last)]);
  last = now;
}, 5);
await window.projectManager.saveProject();
const ms = performance.now() - t0;
clearInterval(probe);
gaps.sort((a, b) => b[1] - a[1]);
return { ms, longest: gaps[0]?.[1] ?? 0, top: gaps.slice(0, 3) };
