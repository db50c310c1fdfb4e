/**
 * Opens an address outside the app (a "mailto:" link) as a clicked link: the browser hands it
 * to its handler, the desktop window to the system's.
 */
export function openExternal(url: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}
