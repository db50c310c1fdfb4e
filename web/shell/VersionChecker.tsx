import { useEffect } from 'react';
import { toast } from '../host';
import { APP_VERSION } from '../store';

export const VERSION_POLL_MS = 300_000;

/** One poll of /version.json; true when it announced a newer build. */
export async function checkForNewVersion(
  fetcher: typeof fetch = fetch,
  now: () => number = Date.now,
): Promise<boolean> {
  let version: unknown;
  try {
    const base = typeof document !== 'undefined' ? document.baseURI : 'http://localhost/';
    const res = await fetcher(new URL(`version.json?t=${now()}`, base).href, { cache: 'no-store' });
    if (!res.ok) return false;
    version = ((await res.json()) as { version?: unknown } | null)?.version;
  } catch {
    return false;
  }
  if (typeof version !== 'string' || !version || version === APP_VERSION) return false;
  console.log('New version detected: ', version, APP_VERSION);
  toast('Nueva versión disponible', {
    description: `Se ha detectado la versión ${version}. Recarga para actualizar.`,
    action: { label: 'Recargar', onClick: () => window.location.reload() },
    duration: Infinity,
    position: 'top-right',
  });
  return true;
}

/** Polls /version.json when mounted and every 5 minutes; renders nothing. */
export function VersionChecker() {
  useEffect(() => {
    void checkForNewVersion();
    const timer = setInterval(() => void checkForNewVersion(), VERSION_POLL_MS);
    return () => clearInterval(timer);
  }, []);
  return null;
}
