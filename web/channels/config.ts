// The channel manager's configuration values.

/** Built-in base URL of the channel-manager worker (a build setting). */
const BUILT_IN_WORKER_URL: string =
  (import.meta.env?.VITE_CHANNEL_WORKER_URL as string | undefined) ?? 'https://cm.varnelo.app';

/** Browser key of an installation's own worker URL (a test or a self-hosted worker). */
export const CHANNEL_WORKER_URL_KEY = 'varnelo_channel_worker_url';

/**
 * Browser key of the worker's administrator key: an installation setting, empty until set,
 * never in the project database or its backups, never logged.
 */
export const CHANNEL_WORKER_ADMIN_KEY_KEY = 'varnelo_channel_worker_admin_key';

/** The worker's administrator key, or an empty text while none is set. */
export function channelWorkerAdminKey(): string {
  return storedValue(CHANNEL_WORKER_ADMIN_KEY_KEY)?.trim() ?? '';
}

/** Browser key of the user's own CORS proxy. */
export const PROXY_URL_KEY = 'varnelo_proxy_url';

/** Browser key of the open project's mode ("demo" skips every remote sync). */
export const PROJECT_MODE_KEY = 'active_project_mode';

function storedValue(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The channel-manager worker's base URL, without a trailing slash. */
export function channelWorkerUrl(): string {
  const own = storedValue(CHANNEL_WORKER_URL_KEY)?.trim();
  const url = own && /^https?:\/\//i.test(own) ? own : BUILT_IN_WORKER_URL;
  return url.replace(/\/+$/, '');
}

/** The worker's URL as the page loaded it (run-time changes apply through `channelWorkerUrl`). */
export const CHANNEL_WORKER_URL = channelWorkerUrl();

/** Domain of the UIDs this system writes into its exported feeds. */
export const ICAL_EXPORT_UID_DOMAIN = 'varnelo.app';

/** Domain that marks an imported event as one of this system's own (it is not read back). */
export const ICAL_IMPORT_UID_DOMAIN = 'varnelo.app';

/** The two public CORS proxies recognised in a user's proxy URL, by host. */
export const PUBLIC_PROXIES = {
  /** Takes the encoded feed URL as the whole query: https://host/?<url>. */
  prefix: { host: 'corsproxy.io' },
  /** Answers the raw feed at its API host: https://api-host/raw?url=<url>. */
  raw: { host: 'allorigins.win', apiHost: 'api.allorigins.win' },
} as const;

/** The user's proxy URL when it is an https: one, else null. */
export function userProxyUrl(): string | null {
  const own = storedValue(PROXY_URL_KEY);
  return own && own.startsWith('https://') ? own : null;
}

/** True while the open project is the demo. */
export function isDemoProject(): boolean {
  return storedValue(PROJECT_MODE_KEY) === 'demo';
}

/** The online state the pull reads; the app entry connects the shell's service. */
let onlineState: () => boolean = () => globalThis.navigator?.onLine ?? true;

export function connectOnlineState(isOnline: () => boolean): void {
  onlineState = isOnline;
}

export function isOnline(): boolean {
  return onlineState();
}
