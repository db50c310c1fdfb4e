// A stand-in for the channel-manager worker, on 127.0.0.1 (Node's http only):
//   GET  /cm-proxy?url=&t=   forwards to loopback URLs only
//   GET  /feeds/<name>       feeds the test replaces, with scripted answers
//   POST /ical/publish       takes an apartment's feed (X-Admin-Key), serves it at /ical/feeds/<token>.ics
// Start it from a test with `await startChannelWorkerStub()`, or alone:
//   node tests/lib/channel-worker-stub.mjs [--port N] [--admin-key KEY]
import { createHash, randomUUID } from 'node:crypto';
import { createServer, request as httpRequest } from 'node:http';
import { pathToFileURL } from 'node:url';

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);
const ALLOW_HEADERS = 'If-None-Match, X-Admin-Key, Content-Type';
const EXPOSE_HEADERS = 'ETag, Last-Modified';

/** The route a path belongs to, for CORS switches and the request log. */
function routeOf(path) {
  if (path === '/cm-proxy') return 'proxy';
  if (path === '/ical/publish') return 'publish';
  if (path.startsWith('/ical/feeds/')) return 'published';
  if (path.startsWith('/feeds/')) return 'feeds';
  return 'other';
}

const etagOf = (body) => `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Forwards one GET to a loopback URL and answers what it answered. */
function forward(target, headers) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(target, { method: 'GET', headers }, (res) => {
      readBody(res).then(
        (body) => resolve({ status: res.statusCode ?? 502, headers: res.headers, body }),
        reject,
      );
    });
    req.on('error', reject);
    req.end();
  });
}

/**
 * Starts the stub. Returns its URL and the handles a test drives it with; `close()` stops it
 * (requests left hanging are dropped).
 */
export async function startChannelWorkerStub({
  port = 0,
  host = '127.0.0.1',
  adminKey = 'stub-admin-key-00000',
} = {}) {
  const feeds = new Map(); // name -> { body: Buffer, headers }
  const scripts = new Map(); // name -> { status, headers, body, delay, hang }
  const published = new Map(); // token -> text
  const corsOff = new Set();
  const requests = [];
  const hanging = new Set();
  let publishScript = null;
  let proxyScript = null;

  const cors = (route, req, res) => {
    if (corsOff.has(route)) return;
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
    res.setHeader('Vary', 'Origin');
    res.setHeader('Access-Control-Expose-Headers', EXPOSE_HEADERS);
  };
  const send = (res, status, body = '', headers = {}) => {
    res.writeHead(status, headers);
    res.end(body);
  };
  const json = (res, status, value) =>
    send(res, status, JSON.stringify(value), { 'Content-Type': 'application/json' });

  /** Answers a scripted answer; false when there is none to give. */
  async function scripted(res, script) {
    if (!script) return false;
    if (script.hang) {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return true;
    }
    if (script.delay) await new Promise((r) => setTimeout(r, script.delay));
    if (script.status === undefined) return false;
    send(res, script.status, script.body ?? '', script.headers ?? {});
    return true;
  }

  async function feed(req, res, name) {
    if (await scripted(res, scripts.get(name))) return;
    const stored = feeds.get(name);
    if (!stored) return send(res, 404, 'Not found', { 'Content-Type': 'text/plain' });
    const etag = stored.headers.ETag ?? etagOf(stored.body);
    const headers = { 'Content-Type': 'text/calendar; charset=utf-8', ETag: etag, ...stored.headers };
    if (req.headers['if-none-match'] === etag) return send(res, 304, '', { ETag: etag });
    send(res, 200, stored.body, headers);
  }

  async function proxy(req, res, url) {
    if (await scripted(res, proxyScript)) return;
    const target = url.searchParams.get('url') ?? '';
    let parsed;
    try {
      parsed = new URL(target);
    } catch {
      return json(res, 400, { error: 'Invalid url' });
    }
    if (parsed.protocol !== 'http:' || !LOOPBACK.has(parsed.hostname)) {
      return json(res, 403, { code: 'DOMAIN_NOT_ALLOWED', host: parsed.hostname });
    }
    const headers = {};
    if (req.headers['if-none-match']) headers['If-None-Match'] = req.headers['if-none-match'];
    if (req.headers.accept) headers.Accept = req.headers.accept;
    let answer;
    try {
      answer = await forward(parsed, headers);
    } catch (err) {
      return send(res, 502, `Upstream failed: ${err.message}`, { 'Content-Type': 'text/plain' });
    }
    const out = {};
    for (const h of ['content-type', 'etag', 'last-modified'])
      if (answer.headers[h]) out[h] = answer.headers[h];
    send(res, answer.status, answer.body, out);
  }

  async function publish(req, res) {
    if (req.headers['x-admin-key'] !== adminKey) return json(res, 401, { error: 'Unauthorized' });
    if (publishScript === 'unauthorized') return json(res, 401, { error: 'Unauthorized' });
    if (publishScript === 'server-error-text')
      return send(res, 500, 'Internal Server Error', { 'Content-Type': 'text/plain' });
    if (publishScript === 'server-error-json') return json(res, 500, { ok: false });
    let payload;
    try {
      payload = JSON.parse((await readBody(req)).toString('utf8'));
    } catch {
      return json(res, 400, { error: 'Invalid JSON' });
    }
    if (typeof payload?.icsText !== 'string') return json(res, 400, { error: 'Missing icsText' });
    const token = typeof payload.token === 'string' && payload.token ? payload.token : randomUUID();
    published.set(token, payload.icsText);
    json(res, 200, { token, publicUrl: `${base}/ical/feeds/${token}.ics` });
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://stub');
    const route = routeOf(url.pathname);
    const preflight = req.method === 'OPTIONS';
    requests.push({ method: req.method, path: url.pathname, origin: req.headers.origin ?? null, preflight });
    cors(route, req, res);
    try {
      if (preflight) {
        if (!corsOff.has(route)) {
          res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
          res.setHeader('Access-Control-Allow-Headers', ALLOW_HEADERS);
          res.setHeader('Access-Control-Max-Age', '600');
        }
        return send(res, 204);
      }
      if (route === 'proxy' && req.method === 'GET') return await proxy(req, res, url);
      if (route === 'feeds' && req.method === 'GET')
        return await feed(req, res, url.pathname.slice('/feeds/'.length));
      if (route === 'publish' && req.method === 'POST') return await publish(req, res);
      if (route === 'published' && req.method === 'GET') {
        const token = url.pathname.slice('/ical/feeds/'.length).replace(/\.ics$/, '');
        const text = published.get(token);
        if (text === undefined) return send(res, 404, 'Not found');
        return send(res, 200, text, { 'Content-Type': 'text/calendar; charset=utf-8' });
      }
      send(res, 404, 'Not found', { 'Content-Type': 'text/plain' });
    } catch (err) {
      if (!res.headersSent) send(res, 500, String(err));
    }
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const base = `http://${host}:${server.address().port}`;

  return {
    url: base,
    port: server.address().port,
    adminKey,
    /** Every request so far: method, path, Origin, whether it was a preflight. */
    requests,
    /** The URL of a feed under /feeds/. */
    feedUrl: (name) => `${base}/feeds/${name}`,
    /** Puts (or replaces) a feed; `headers` may set ETag, Last-Modified or Content-Type. */
    setFeed(name, body, headers = {}) {
      feeds.set(name, {
        body: typeof body === 'string' ? Buffer.from(body, 'utf8') : Buffer.from(body),
        headers,
      });
    },
    /** A scripted answer for a feed ({status, headers, body, delay, hang}); null goes back to the stored feed. */
    script(name, answer) {
      if (answer) scripts.set(name, answer);
      else scripts.delete(name);
    },
    /** A scripted answer of the proxy route itself (a rate limit, an outage, silence); null forwards again. */
    scriptProxy(answer) {
      proxyScript = answer;
    },
    /** The next publishes answer 'unauthorized' (401 JSON error), 'server-error-text', 'server-error-json', or normally (null). */
    scriptPublish(mode) {
      publishScript = mode;
    },
    /** The feeds posted so far, by token. */
    published,
    /** Turns CORS off (or back on) for a route: 'proxy', 'feeds', 'publish', 'published'. */
    setCors(route, on) {
      if (on) corsOff.delete(route);
      else corsOff.add(route);
    },
    close() {
      for (const res of hanging) res.destroy();
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i >= 0 ? process.argv[i + 1] : undefined;
  };
  const stub = await startChannelWorkerStub({
    port: Number(arg('--port') ?? 0),
    adminKey: arg('--admin-key') ?? undefined,
  });
  console.log(`Channel worker stub: ${stub.url}/`);
}
