// The sync of one large feed from the channel manager page, as "Sincronizar" starts it, beside
// the apartment's own bookings: its time and the longest the page left a 5 ms timer waiting
// meanwhile (this engine reports no long tasks), the feed bookings stored, what the connection
// card says at the end, and then a save of the grown workspace with its own longest wait.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 120000);
const store = window.projectManager.getStore();
await (@SEED@)(store, { url: @URL@, own: @OWN@ });
location.hash = '/channel-manager';
(await until(() => document.querySelector('[data-apartment="apt-big"]'), 'the apartment card', 60000)).click();
const sync = await until(
  () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sincronizar' && !b.disabled),
  'Sincronizar',
  60000,
);
// The longest a 5 ms timer waits from now until `stop()`, and where the three longest began
// (ms from the start).
const waitTrace = () => {
  const t0 = performance.now();
  let last = t0;
  const gaps = [];
  const probe = setInterval(() => {
    const now = performance.now();
    if (now - last > 30) gaps.push([Math.round(last - t0), Math.round(now - last)]);
    last = now;
  }, 5);
  return () => {
    clearInterval(probe);
    gaps.sort((a, b) => b[1] - a[1]);
    return { longest: gaps[0]?.[1] ?? 0, top: gaps.slice(0, 3) };
  };
};
const waits = () => {
  const stop = waitTrace();
  return () => stop().longest;
};
const syncWaits = waits();
const t0 = performance.now();
sync.click();
await until(() => document.querySelector('[data-sync-progress]'), 'the progress', 600000);
await until(() => !document.querySelector('[data-sync-progress]'), 'the end of the sync', 3600000);
await until(
  () => ![...document.querySelectorAll('button[disabled]')].some((b) => b.textContent.includes('Sincronizar')),
  'Sincronizar back',
  600000,
);
const ms = performance.now() - t0;
const longest = syncWaits();
const stored = (
  await store.query(
    "SELECT COUNT(*) AS n FROM bookings WHERE apartment_id = 'apt-big' AND external_ref IS NOT NULL",
  )
)[0].n;
// the page reads its lists again once the sync is over
try {
  await until(() => document.querySelector('[data-status]')?.getAttribute('data-status') !== 'incomplete', 'the card', 60000);
} catch {
  // the card says what it says
}
const card = document.querySelector('[data-status]')?.textContent?.trim() ?? '?';
// Then saves of the grown workspace as Guardar runs it, each with the longest wait meanwhile:
// right after the sync, at once again, and after 10 s with nothing running (the engine's
// collector has had its idle time by then).
const timedSave = async () => {
  const stop = waitTrace();
  const s0 = performance.now();
  await window.projectManager.saveProject();
  const saveMs = performance.now() - s0;
  return { ms: saveMs, ...stop() };
};
// BENCH_FEED_SETTLE_MS: a wait before the first save, with the page's own waits meanwhile
// (what still runs after the sync, with no save beside it)
const settleTrace = waitTrace();
await sleep(@SETTLE@);
const settle = { ms: @SETTLE@, ...settleTrace() };
const first = await timedSave();
const again = await timedSave();
await sleep(10000);
const idle = await timedSave();
const mb = (await store.export()).length / 1048576;
return { ms, longest, stored, card, save: { ms: first.ms, longest: first.longest, top: first.top, mb }, again, idle, settle };
