// Questions and notices to the user. In a browser the page's own dialogs; the desktop host
// answers through its dialog service instead.

export async function alertAsync(message: string): Promise<void> {
  window.alert(message);
}

export async function confirmAsync(message: string): Promise<boolean> {
  return window.confirm(message);
}
