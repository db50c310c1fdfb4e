// Downloads made by the page: an object URL clicked through a link, revoked once the browser
// has taken it.

export interface DownloadOptions {
  /** How long the object URL outlives the click. */
  revokeAfterMs: number;
  /** The document the link is clicked in (a popup's); the page's by default. */
  doc?: Document;
  /** The link's text, where the user sees the link; without it the link stays hidden. */
  text?: string;
  /** Runs once the URL is revoked. */
  afterRevoke?: () => void;
}

export function downloadBlob(blob: Blob, filename: string, options: DownloadOptions): void {
  const doc = options.doc ?? document;
  const url = URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = filename;
  if (options.text === undefined) link.style.display = 'none';
  else link.textContent = options.text;
  doc.body.appendChild(link);
  link.click();
  if (options.text === undefined) link.remove();
  setTimeout(() => {
    URL.revokeObjectURL(url);
    options.afterRevoke?.();
  }, options.revokeAfterMs);
}
