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
// The sync ends when "Sincronizar" is enabled again (a feed done within a second never shows
// its progress bar).
let started = false;
let t1;
new MutationObserver(() => {
  if (sync.disabled) started = true;
  else if (started) t1 ??= performance.now();
}).observe(sync, { attributes: true, attributeFilter: ['disabled'] });
const syncWaits = waits();
const t0 = performance.now();
sync.click();
await until(() => t1 !== undefined, 'Sincronizar back', 3600000);
const ms = t1 - t0;
const longest = syncWaits();
const stored = (
  await store.query(
    "SELECT COUNT(*) AS n FROM bookings WHERE apartment_id = 'apt-big' AND external_ref IS NOT NULL",
  )
)[0].n;
// Then the page reads its lists again: the card leaves what it said while the sync ran
// ("Pendiente" before, "Sincronización incompleta" meanwhile) for what the sync stored.
const last = (await store.getChannelConnections()).find((c) => c.id === 'c-big')?.last_status;
const cardTone = '[data-connection="c-big"] [data-status]';
await until(() => {
  const tone = document.querySelector(cardTone)?.getAttribute('data-status');
  return tone && tone !== 'pending' && (last === 'INCOMPLETE' || tone !== 'incomplete');
}, 'the card', 600000);
const card = document.querySelector(`${cardTone} > span`)?.textContent?.trim() ?? '?';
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
