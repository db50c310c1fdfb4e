// The static site runtime as the export packs it: its texts, and its fonts as data URLs.
const texts = import.meta.glob<string>('/site-runtime/*.{html,js,css}', {
  query: '?raw',
  import: 'default',
  eager: true,
});
const fonts = import.meta.glob<string>('/site-runtime/fonts/*.woff2', {
  query: '?inline',
  import: 'default',
  eager: true,
});
const fontTexts = import.meta.glob<string>(['/site-runtime/fonts/*.css', '/site-runtime/fonts/LICENSE'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const fromDataUrl = (url: string) => {
  const b64 = url.slice(url.indexOf(',') + 1);
  return Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
};

/** Every file of the runtime by its path inside the site folder. */
export function runtimeFiles(): Record<string, Uint8Array> {
  const out: Record<string, Uint8Array> = {};
  const utf8 = new TextEncoder();
  for (const [path, text] of Object.entries(texts))
    out[path.replace('/site-runtime/', '')] = utf8.encode(text);
  for (const [path, text] of Object.entries(fontTexts))
    out[path.replace('/site-runtime/', '')] = utf8.encode(text);
  for (const [path, url] of Object.entries(fonts)) out[path.replace('/site-runtime/', '')] = fromDataUrl(url);
  return out;
}
