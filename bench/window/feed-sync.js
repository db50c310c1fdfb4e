// The sync of one large feed from the channel manager page, as "Sincronizar" starts it, beside
// the apartment's own bookings: its time and the longest the page left a 5 ms timer waiting
// meanwhile (this engine reports no long tasks), the feed bookings stored, what the connection
// card says at the end, and then a save of the grown workspace with its own longest wait.
@PRELUDE@
// BENCH_FEED_TRACE: each timer, idle, frame and message callback the page starts from now on is
// noted (when, how long its own code ran, the head of its source), so the longest waits can
// be matched with what began in them; a wait in which nothing noted began is a task the
// probe cannot see into (a callback set before this script, the engine's collector).
const traced = [];
if (@TRACE@) {
  const t0 = performance.now();
  const note = (fn, kind) =>
    function (...args) {
      const at = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        const end = performance.now();
        if (end - at > 8 || traced.length < 200000)
          traced.push([at - t0, end - at, kind, end - at > 8 ? String(fn).slice(0, 160) : '']);
        // the promise continuations it set off, as far as they run before this
        queueMicrotask(() => {
          const after = performance.now();
          if (after - end > 8) traced.push([end - t0, after - end, `${kind} then`, '']);
        });
      }
    };
  // each call of the store's connection, and each save and data signal
  const timed = (target, name, label) => {
    const fn = target[name];
    if (typeof fn !== 'function') return;
    target[name] = function (...args) {
      const at = performance.now();
      const done = () => {
        const end = performance.now();
        if (end - at > 4) traced.push([at - t0, end - at, label, typeof args[0] === 'string' ? args[0].slice(0, 100) : '']);
      };
      let value;
      try {
        value = fn.apply(this, args);
      } finally {
        if (!(value instanceof Promise)) done();
      }
      if (value instanceof Promise) {
        const sync = performance.now() - at;
        if (sync > 4) traced.push([at - t0, sync, `${label} (sync part)`, '']);
        return value.finally(() => traced.push([at - t0, performance.now() - at, `${label} (whole)`, '']));
      }
      return value;
    };
  };
  window.__traceStores = () => {
  const conn = window.projectManager?.getStore?.()?.conn;
  const Conn = conn ? Object.getPrototypeOf(conn) : null;
  if (Conn)
    for (const name of ['queryAll', 'run', 'exec', 'eachRow', 'scalar', 'exportBytes', 'exportInTurns'])
      timed(Conn, name, `conn.${name}`);
  if (window.projectManager)
    for (const name of ['saveProject', 'saveInBackground']) timed(window.projectManager, name, `pm.${name}`);
  window.addEventListener('varnelo:data-changed', (e) =>
    traced.push([performance.now() - t0, 0, 'signal', String(e.detail?.entity)]),
  );
  const wrapTimer = (name) => {
    const original = window[name];
    if (typeof original !== 'function') return;
    window[name] = function (fn, ...rest) {
      return original.call(this, typeof fn === 'function' ? note(fn, name) : fn, ...rest);
    };
  };
  for (const name of ['setTimeout', 'setInterval', 'requestIdleCallback', 'requestAnimationFrame']) wrapTimer(name);
  const port = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    configurable: true,
    get() {
      return port.get.call(this);
    },
    set(fn) {
      port.set.call(this, typeof fn === 'function' ? note(fn, 'message') : fn);
    },
  });
  };
  // a DOM change is told at the end of the task that made it
  new MutationObserver((records) => traced.push([performance.now() - t0, 0, 'dom', String(records.length)])).observe(
    document.documentElement,
    { childList: true, subtree: true, attributes: true, characterData: true },
  );
  window.__traceStart = t0;
}
await until(() => document.querySelector('aside'), 'the layout', 120000);
window.__traceStores?.();
const store = window.projectManager.getStore();
await (@SEED@)(store, { url: @URL@, own: @OWN@ });
location.hash = '/channel-manager';
(await until(() => document.querySelector('[data-apartment="apt-big"]'), 'the apartment card', 60000)).click();
const sync = await until(
  () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sincronizar' && !b.disabled),
  'Sincronizar',
  60000,
);
// The page's waits from now until `stop()` (see `timerWaits`), and with BENCH_FEED_TRACE what
// began inside the three longest.
const waitTrace = () => {
  const stopWaits = timerWaits();
  return () => {
    const { t0, longest, top } = stopWaits();
    const traceAt = t0 - (window.__traceStart ?? t0);
    // what began in each of the longest waits (ms into the wait, its own ms, kind, source)
    const inside = top.map(([from, ms]) =>
      traced
        .filter(([at]) => at >= traceAt + from - 60 && at <= traceAt + from + ms + 60)
        .filter(([, , kind]) => kind !== 'setInterval')
        .slice(0, 30)
        .map(([at, own, kind, src]) => [Math.round(at - traceAt - from), Math.round(own), kind, src]),
    );
    const long = traced
      .filter(([at, own]) => at >= traceAt && own > 30)
      .map(([at, own, kind, src]) => [Math.round(at - traceAt), Math.round(own), kind, src.slice(0, 80)])
      .slice(0, 60);
    return { longest, top, ...(@TRACE@ ? { inside, long } : {}) };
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
// Then the general view, which reads and lays out every booking of the project: the longest
// wait in its first 6 s, and the loose blocks it lists by then.
const generalTrace = waitTrace();
const g0 = performance.now();
[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Dashboard General')).click();
await until(() => document.querySelector('[data-view="general"]'), 'the general view', 120000);
await sleep(6000);
const blocks = document.querySelectorAll('[data-block]').length;
const general = { ms: performance.now() - g0, blocks, ...generalTrace() };
return { ms, longest, stored, card, save: { ms: first.ms, longest: first.longest, top: first.top, mb }, again, idle, settle, general };
