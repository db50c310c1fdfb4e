// The window's own texts in Spanish: the page's languages and dates, a file input's chooser
// (the input covers the page; the test clicks the window until it ends), and the question
// of the page's leave guard (answered "stay").
await window.__fixtureReady;
const out = {};
out.language = navigator.language;
out.languages = [...navigator.languages];
out.intlLocale = new Intl.DateTimeFormat().resolvedOptions().locale;
out.date = new Date(2026, 11, 16, 21, 12).toLocaleString();

// An emoji in a text is drawn in colour (a box or a black glyph has no colour at all).
const canvas = document.createElement('canvas');
canvas.width = canvas.height = 48;
const pen = canvas.getContext('2d');
pen.font = '36px sans-serif';
pen.textBaseline = 'top';
pen.fillText('\u2705', 4, 4);
const pixels = pen.getImageData(0, 0, 48, 48).data;
let coloured = 0;
for (let i = 0; i < pixels.length; i += 4) {
  const [r, g, b] = [pixels[i], pixels[i + 1], pixels[i + 2]];
  if (pixels[i + 3] > 128 && Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured++;
}
out.emojiInColour = coloured > 100;

// A message taller than the screen: the dialog still fits on it.
alert(Array.from({ length: 120 }, (_, i) => `Fila ${i + 1} con un error`).join('\n'));

const input = document.createElement('input');
input.type = 'file';
input.accept = '.json';
input.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;opacity:0;z-index:9999';
document.body.append(input);
out.chosen = await new Promise((resolve) => {
  input.addEventListener('change', () => resolve([...input.files].map((f) => f.name)));
  input.addEventListener('cancel', () => resolve([]));
  // one click opens the chooser; the clicks that follow land on the page
  input.addEventListener('click', () => (input.style.pointerEvents = 'none'), { once: true });
});
input.remove();

// The leave guard asks only on a page the user has used: the next click. Its question holds
// the page until it is answered: a task queued after the navigation's runs only then.
await new Promise((resolve) => document.addEventListener('click', resolve, { once: true }));
window.addEventListener('beforeunload', (event) => {
  out.guardAsked = true;
  event.preventDefault();
  event.returnValue = '';
});
location.reload();
await new Promise((resolve) => setTimeout(resolve, 200));
out.stayed = true;
return out;
