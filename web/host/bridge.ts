// The page's way to the desktop host. The host injects `window.__VARNELO_IPC__` into the top
// frame of its main window only; in a plain browser (and in any other frame or window) it is
// absent. Host commands reject with their error text itself (a string), never an Error.

/** A long text of a reply as the pieces it came in, in order: joined, they are the text. */
export interface TextPieces {
  readonly pieces: readonly string[];
}

/** A text of a reply asked for with `pieces`: a short one as it is, a long one in its pieces. */
export type HostText = string | TextPieces;

export interface InvokeOptions {
  /**
   * Each string of the reply that came in pieces comes as its `TextPieces`, so a caller that
   * reads it a piece at a time never has the page make the whole text.
   */
  pieces?: boolean;
}

interface HostBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
}

function hostBridge(): HostBridge | null {
  const bridge = (globalThis as { __VARNELO_IPC__?: HostBridge }).__VARNELO_IPC__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : null;
}

/** True when the page runs inside the desktop host. */
export function isDesktopRuntime(): boolean {
  return hostBridge() !== null;
}

/** Calls a host command; rejects with the host's error text. */
export function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(new Error(`Command ${cmd} needs the desktop host`));
  return (options ? bridge.invoke(cmd, args, options) : bridge.invoke(cmd, args)) as Promise<T>;
}

/** Shows a message and resolves once it is closed (the host's dialog, or the page's alert). */
export async function alertAsync(message: string): Promise<void> {
  if (!isDesktopRuntime()) {
    globalThis.alert(message);
    return;
  }
  await invoke<null>('plugin:dialog|message', { message });
}

/** Asks a yes/no question; resolves true only on yes. Every caller awaits the answer. */
export async function confirmAsync(message: string): Promise<boolean> {
  if (!isDesktopRuntime()) return globalThis.confirm(message);
  return (await invoke<boolean>('plugin:dialog|confirm', { message })) === true;
}

/** The dialog service's file and folder chooser, as the host answers it. */
export function openFolderDialog(options: {
  directory: true;
  multiple: false;
  title: string;
}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', options);
}

/**
 * The native folder chooser with a title. Resolves the chosen folder, or null when the user
 * cancels (or outside the desktop host).
 */
export async function pickFolder(title: string): Promise<string | null> {
  if (!isDesktopRuntime()) return null;
  const chosen = await openFolderDialog({ directory: true, multiple: false, title });
  if (Array.isArray(chosen)) return typeof chosen[0] === 'string' ? chosen[0] : null;
  return typeof chosen === 'string' ? chosen : null;
}

/** Joins a folder and a name with the host's path rules; falls back to "folder/name". */
export async function joinPath(folder: string, name: string): Promise<string> {
  try {
    return await invoke<string>('plugin:path|join', { paths: [folder, name] });
  } catch {
    return `${folder.replace(/[/\\]+$/, '')}/${name}`;
  }
}

/** Creates a folder (with its parents) inside the user's home folder. */
export async function makeDirectory(path: string): Promise<void> {
  await invoke<null>('plugin:fs|mkdir', { path, recursive: true });
}

/** Where a page-made download landed, or why it failed (desktop host only). */
export type HostDownload = { path: string } | { error: string };

/** Calls `listener` after each download the page starts; gives the function that stops it. */
export function onHostDownload(listener: (download: HostDownload) => void): () => void {
  const handler = (event: Event) => listener((event as CustomEvent<HostDownload>).detail);
  globalThis.addEventListener('varnelo:download', handler);
  return () => globalThis.removeEventListener('varnelo:download', handler);
}
