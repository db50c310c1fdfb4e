// The page's own WebDAV client: one request per operation with Basic authorisation, fixed
// error texts for refused statuses, time-outs through AbortController, and the simple lock
// record kept in a remote folder.
import { logger } from '../store';

export interface WebDavConfig {
  url: string;
  user: string;
  pass: string;
}

/** Time-outs: no answer within `connectMs` (plus the body's time at the lowest rate) fails,
 * and so does a body that arrives slower than `minBytesPerSecond` over `stallMs`. */
export interface WebDavTimeouts {
  connectMs: number;
  stallMs: number;
  minBytesPerSecond: number;
}

export const DEFAULT_TIMEOUTS: WebDavTimeouts = {
  connectMs: 15_000,
  stallMs: 60_000,
  minBytesPerSecond: 1024,
};

export interface WebDavLock {
  clientId: string;
  timestamp: number;
  ttl: number;
}

export const LOCK_TTL_MS = 60_000;

type Fetch = typeof fetch;

/** "Basic " + Base64 of the UTF-8 bytes of "user:pass". */
export function basicAuthorization(user: string, pass: string): string {
  const bytes = new TextEncoder().encode(`${user}:${pass}`);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `Basic ${btoa(binary)}`;
}

export class TimeoutError extends Error {
  override readonly name = 'TimeoutError';
}

export class WebDavClient {
  readonly baseUrl: string;
  private readonly authorization: string;

  constructor(
    config: WebDavConfig,
    private readonly fetchImpl: Fetch = (...args) => globalThis.fetch(...args),
    private readonly timeouts: WebDavTimeouts = DEFAULT_TIMEOUTS,
    private readonly now: () => number = Date.now,
  ) {
    this.baseUrl = config.url.endsWith('/') ? config.url.slice(0, -1) : config.url;
    this.authorization = basicAuthorization(config.user, config.pass);
  }

  getHeaders(extra: Record<string, string> = {}): Record<string, string> {
    return { ...extra, Authorization: this.authorization };
  }

  /** One request; the answer's body is read whole here, under the stall watch. */
  private async request(
    method: string,
    path: string,
    headers: Record<string, string> = {},
    body?: Uint8Array | string,
  ): Promise<{ status: number; bytes: () => Promise<Uint8Array>; text: () => Promise<string> }> {
    const controller = new AbortController();
    const size = typeof body === 'string' ? body.length : (body?.byteLength ?? 0);
    const { connectMs, stallMs, minBytesPerSecond } = this.timeouts;
    let timedOut = false;
    const abort = () => {
      timedOut = true;
      controller.abort();
    };
    const answerTimer = setTimeout(abort, connectMs + Math.max(stallMs, (size / minBytesPerSecond) * 1000));
    let res: Response;
    try {
      res = await this.fetchImpl(`${this.baseUrl}${path}`, {
        method,
        headers: this.getHeaders(headers),
        body: body as BodyInit | undefined,
        signal: controller.signal,
      });
    } catch (err) {
      throw timedOut ? new TimeoutError(`${method} ${path}: no answer in time`) : err;
    } finally {
      clearTimeout(answerTimer);
    }
    let read: Promise<Uint8Array> | null = null;
    const bytes = () => {
      read ??= (async () => {
        const reader = res.body?.getReader();
        if (!reader) return new Uint8Array(0);
        const parts: Uint8Array[] = [];
        let total = 0;
        let mark = 0;
        const watch = setInterval(() => {
          if (total - mark < (minBytesPerSecond * stallMs) / 1000) abort();
          mark = total;
        }, stallMs);
        try {
          for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            parts.push(value);
            total += value.byteLength;
          }
        } catch (err) {
          throw timedOut ? new TimeoutError(`${method} ${path}: the answer stalled`) : err;
        } finally {
          clearInterval(watch);
        }
        const out = new Uint8Array(total);
        let at = 0;
        for (const p of parts) {
          out.set(p, at);
          at += p.byteLength;
        }
        return out;
      })();
      return read;
    };
    const text = async () => new TextDecoder().decode(await bytes());
    return { status: res.status, bytes, text };
  }

  async makeDir(path: string): Promise<void> {
    const r = await this.request('MKCOL', path);
    if (r.status === 201 || r.status === 405) return;
    throw new Error(`Failed to create directory ${path}: ${r.status} ${await quoted(r.text)}`);
  }

  async putFile(
    path: string,
    data: Uint8Array | string,
    contentType = 'application/octet-stream',
  ): Promise<void> {
    const r = await this.request('PUT', path, { 'Content-Type': contentType }, data);
    if (r.status >= 200 && r.status <= 299) return;
    throw new Error(`Failed to put file ${path}: ${r.status} ${await quoted(r.text)}`);
  }

  async getFile(path: string): Promise<Uint8Array> {
    const r = await this.request('GET', path);
    if (r.status >= 200 && r.status <= 299) return r.bytes();
    throw new Error(`Failed to get file ${path}: ${r.status}`);
  }

  /** The file's text, or null when the server has none (404); any other failure throws. */
  async getTextOrNull(path: string): Promise<string | null> {
    const r = await this.request('GET', path);
    if (r.status === 404) return null;
    if (r.status >= 200 && r.status <= 299) return r.text();
    throw new Error(`Failed to get file ${path}: ${r.status}`);
  }

  async getFileAsText(path: string): Promise<string> {
    return new TextDecoder().decode(await this.getFile(path));
  }

  async deleteFile(path: string): Promise<void> {
    const r = await this.request('DELETE', path);
    if ((r.status >= 200 && r.status <= 299) || r.status === 404) return;
    throw new Error(`Failed to delete file ${path}: ${r.status}`);
  }

  async moveFile(from: string, to: string): Promise<void> {
    const r = await this.request('MOVE', from, { Destination: `${this.baseUrl}${to}`, Overwrite: 'T' });
    if (r.status >= 200 && r.status <= 299) return;
    throw new Error(`Failed to move file from ${from} to ${to}: ${r.status} ${await quoted(r.text)}`);
  }

  /** Writes this client's lock unless another client holds a live one (false); a refused write throws. */
  async acquireLock(folder: string, clientId: string, ttl = LOCK_TTL_MS): Promise<boolean> {
    const lockPath = `${folder}/lock.json`;
    let text = '';
    try {
      text = await this.getFileAsText(lockPath);
    } catch {
      text = '';
    }
    try {
      if (text) {
        let held: Partial<WebDavLock> | null = null;
        try {
          held = JSON.parse(text) as Partial<WebDavLock>;
        } catch {
          held = null; // a lock that cannot be read is no lock
        }
        if (
          held &&
          typeof held === 'object' &&
          held.clientId !== clientId &&
          typeof held.timestamp === 'number' &&
          typeof held.ttl === 'number' &&
          this.now() < held.timestamp + held.ttl
        )
          return false;
      }
    } catch (err) {
      logger.error(`Error acquiring lock at ${lockPath}:`, err);
      return false;
    }
    // A refused write is the server's answer (a wrong password, a full disk), not another
    // client's lock: it is thrown with its own text.
    const lock: WebDavLock = { clientId, timestamp: this.now(), ttl };
    await this.putFile(lockPath, JSON.stringify(lock), 'application/json');
    return true;
  }

  async releaseLock(folder: string): Promise<void> {
    try {
      await this.deleteFile(`${folder}/lock.json`);
    } catch {
      // the lock runs out on its own
    }
  }
}

/** A refusing server's body, at most 2 KB of it. */
async function quoted(text: () => Promise<string>): Promise<string> {
  try {
    const t = await text();
    return t.length > 2048 ? t.slice(0, 2048) : t;
  } catch {
    return '';
  }
}
