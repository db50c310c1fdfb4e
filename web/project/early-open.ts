import { startupRequest } from './startup';

/**
 * The remembered workspace, asked of the desktop host by the boot page. The build inlines
 * this file (after web/project/startup.ts) into index.html as a classic script, so the host
 * reads the workspace while the app's modules are still being fetched and compiled; the
 * open at start-up then takes that answer. Nothing here may refer outside these two files.
 */
interface AskedWorkspace {
  path: string;
  answer: Promise<unknown>;
}
type EarlyWindow = Window & {
  __VARNELO_IPC__?: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  __vn_workspace_asked?: AskedWorkspace;
};

/** Asks the host for the workspace whose path the browser keeps under `pathKey`, if any. */
export function askRememberedWorkspace(win: Window, pathKey: string): void {
  const w = win as EarlyWindow;
  try {
    const ipc = w.__VARNELO_IPC__;
    if (!ipc || typeof ipc.invoke !== 'function' || startupRequest(win.location) !== 'open') return;
    const path = win.localStorage.getItem(pathKey);
    if (!path) return;
    const answer = ipc.invoke('open_workspace', { path });
    // A failure is the open's to report, when it takes the answer.
    answer.catch(() => undefined);
    w.__vn_workspace_asked = { path, answer };
  } catch {
    // no storage or no bridge: the app asks itself
  }
}

/** The boot page's answer for `path`, once; undefined when it asked for none or another. */
export function takeAskedWorkspace(win: Window, path: string): Promise<unknown> | undefined {
  const w = win as EarlyWindow;
  const asked = w.__vn_workspace_asked;
  delete w.__vn_workspace_asked;
  return asked?.path === path ? asked.answer : undefined;
}
