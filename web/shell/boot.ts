import { isDesktopRuntime, toast } from '../host';
import { STARTUP_KEYS, SYNC_STATE_PREFIX } from '../project';

type BootWindow = Window & {
  __vn_global_error_handlers_installed?: boolean;
  __vn_app_mounted?: boolean;
};

/** The canonical text of a version-4 UUID from 16 bytes. */
export function formatUuidV4(input: ArrayLike<number>): string {
  const b = Array.from({ length: 16 }, (_, i) => (input[i] ?? 0) & 0xff);
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const hex = b.map((x) => x.toString(16).padStart(2, '0'));
  return [hex.slice(0, 4), hex.slice(4, 6), hex.slice(6, 8), hex.slice(8, 10), hex.slice(10, 16)]
    .map((g) => g.join(''))
    .join('-');
}

/** Installs `crypto.randomUUID` where the browser lacks it (plain http origins, old engines). */
export function ensureRandomUUID(scope: { crypto?: Crypto } = globalThis): void {
  try {
    const c = scope.crypto as (Crypto & { randomUUID?: unknown }) | undefined;
    if (!c || typeof c.randomUUID === 'function') return;
    const fill =
      typeof c.getRandomValues === 'function'
        ? () => c.getRandomValues(new Uint8Array(16))
        : () => Uint8Array.from({ length: 16 }, () => Math.floor(Math.random() * 256));
    Object.defineProperty(c, 'randomUUID', {
      value: () => formatUuidV4(fill()),
      configurable: true,
      writable: true,
    });
  } catch {
    // a frozen crypto object: ids fall back to whatever the caller does
  }
}

const reported = new WeakSet<object>();
let lastReport = { text: '', at: 0 };

/**
 * A stray error or rejection after the app has mounted (a failed save, a failed fetch):
 * logged and shown as a toast; the app stays on screen. Each event is reported once even
 * though several listeners see it.
 */
export function reportStrayError(event: Event, error: unknown): void {
  if (reported.has(event)) return;
  reported.add(event);
  const text = error instanceof Error ? error.message : String(error ?? '');
  const now = Date.now();
  if (text === lastReport.text && now - lastReport.at < 1000) return;
  lastReport = { text, at: now };
  try {
    toast.error('Ha ocurrido un error. Revisa logs.', text ? { description: text } : undefined);
  } catch {
    // no toast host: the console line stays
  }
}

/** The two logging listeners; installed once per window. */
export function installLoggingErrorHandlers(win: Window = window): void {
  const w = win as BootWindow;
  if (w.__vn_global_error_handlers_installed) return;
  w.__vn_global_error_handlers_installed = true;
  win.addEventListener('unhandledrejection', (event) => {
    console.error('[unhandledrejection]', event.reason);
    event.preventDefault();
  });
  win.addEventListener('error', (event) => {
    console.error('[window.error]', event.error ?? event.message);
  });
}

/** From now on the boot overlay stays away; stray errors become toasts. */
export function markAppMounted(win: Window = window): void {
  (win as BootWindow).__vn_app_mounted = true;
}

/** Only for a plain browser over http(s): the (inert) service-worker registration. */
export function registerServiceWorkerHook(win: Window = window): void {
  const { protocol } = win.location;
  if (protocol !== 'http:' && protocol !== 'https:') return;
  if (isDesktopRuntime()) return;
  if (!('serviceWorker' in win.navigator)) return;
  import('./register-sw')
    .then(({ registerSW }) => registerSW({ immediate: true }))
    .catch((err: unknown) => console.error('[PWA] SW registration module load failed', err));
}

function reload(): void {
  window.location.reload();
}

function card(heading: string): { box: HTMLElement; add: (node: Node) => void } {
  const box = document.createElement('div');
  box.setAttribute(
    'style',
    'max-width:640px;margin:10vh auto;border:1px solid #e2e8f0;border-radius:24px;padding:24px;' +
      'font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#fff;color:#0f172a;',
  );
  const h = document.createElement('h1');
  h.setAttribute('style', 'font-size:20px;font-weight:800;margin:0 0 12px;');
  h.textContent = heading;
  box.appendChild(h);
  return { box, add: (node) => box.appendChild(node) };
}

function button(label: string, color: string, onClick: () => void): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.setAttribute(
    'style',
    `margin:16px 8px 0 0;padding:10px 18px;border:0;border-radius:12px;color:#fff;font-weight:700;cursor:pointer;background:${color};`,
  );
  b.addEventListener('click', onClick);
  return b;
}

/** The body's replacement when the page has no #root. */
export function renderMissingRoot(): void {
  console.error('[boot] Could not find #root element to mount to');
  const { box, add } = card('Varnelo no pudo arrancar');
  const p = document.createElement('p');
  p.append('No se encontró el contenedor ');
  const code = document.createElement('code');
  code.textContent = '#root';
  p.append(code, '. Revisa la consola para más detalles.');
  add(p);
  add(button('Recargar', '#2563eb', reload));
  document.body.replaceChildren(box);
}

/**
 * Forgets the remembered `keys` and every project's older sync state. Throws when the
 * storage refuses; each caller says what that means for it.
 */
export function forgetStoredKeys(storage: Storage, keys: readonly string[]): void {
  for (const key of keys) storage.removeItem(key);
  const synced: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key?.startsWith(SYNC_STATE_PREFIX)) synced.push(key);
  }
  for (const key of synced) storage.removeItem(key);
}

/** The mount fallback's recovery: forgets every remembered project, then reloads. */
export function forgetBootState(storage: Storage | null = safeLocalStorage()): void {
  try {
    if (!storage) return;
    const { library, folder, workspace } = STARTUP_KEYS;
    forgetStoredKeys(storage, [...library, ...folder, ...workspace]);
  } catch {
    // ignored: the reload happens anyway
  }
}

function safeLocalStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** The container's replacement when the first render call throws. */
export function renderFatalRenderCard(container: HTMLElement, error: unknown): void {
  console.error('[boot] Fatal render error', error);
  const { box, add } = card('Varnelo encontró un error crítico');
  const p = document.createElement('p');
  p.textContent = 'La app no pudo renderizar. Revisa la consola y usa “Recuperar”.';
  add(p);
  add(
    button('Recuperar', '#0f172a', () => {
      forgetBootState();
      reload();
    }),
  );
  add(button('Recargar', '#2563eb', reload));
  container.replaceChildren(box);
}
