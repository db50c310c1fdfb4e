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
