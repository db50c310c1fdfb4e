const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(test, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end)
      throw new Error(`timed out waiting for ${what}: ${document.body.innerText.slice(0, 300)}`);
    await sleep(20);
  }
}
const button = (text) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent.includes(text) && !b.disabled);
const click = async (text) => (await until(() => button(text), `button ${text}`)).click();
// The waits of a 5 ms timer from now until the returned function is called (this engine reports
// no long tasks): the whole time, the longest wait, and the three longest of those over 30 ms as
// [where it began, ms from the start; its length].
const timerWaits = () => {
  const t0 = performance.now();
  let last = t0;
  let longest = 0;
  const gaps = [];
  const tick = (now) => {
    longest = Math.max(longest, now - last);
    if (now - last > 30) gaps.push([Math.round(last - t0), Math.round(now - last)]);
    last = now;
  };
  const probe = setInterval(() => tick(performance.now()), 5);
  return () => {
    clearInterval(probe);
    const end = performance.now();
    tick(end);
    gaps.sort((a, b) => b[1] - a[1]);
    return { t0, ms: end - t0, longest: Math.round(longest), top: gaps.slice(0, 3) };
  };
};
