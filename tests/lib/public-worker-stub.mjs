// A stand-in for the public worker, on 127.0.0.1 (Node's http only):
//   POST /public/publish   takes a property's availability with "Authorization: Bearer <key>"
// Every request is recorded (method, path, headers, body). Answers can be scripted: a status
// and body, a closed socket, or no answer at all. CORS answers the app's origin only.
// Start it from a test with `await startPublicWorkerStub()`, or alone:
//   node tests/lib/public-worker-stub.mjs [--port N] [--admin-key KEY] [--origin URL]
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';

const ALLOW_HEADERS = 'Authorization, Content-Type';

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

/**
 * Starts the stub. `appOrigin` is the origin CORS lets in (null: none). Returns its URL and
 * the handles a test drives it with; `close()` stops it (requests left hanging are dropped).
 */
export async function startPublicWorkerStub({
  port = 0,
  host = '127.0.0.1',
  adminKey = 'stub-public-admin-key',
  appOrigin = null,
} = {}) {
  const requests = [];
  const hanging = new Set();
  let script = null;

  const send = (res, status, body = '', headers = {}) => {
    res.writeHead(status, headers);
    res.end(body);
  };
  const json = (res, status, value) =>
    send(res, status, JSON.stringify(value), { 'Content-Type': 'application/json' });

  async function publish(req, res, record) {
    if (req.headers.authorization !== `Bearer ${adminKey}`) return json(res, 401, { error: 'Unauthorized' });
    if (script === 'close') return req.socket.destroy();
    if (script === 'hang') {
      hanging.add(res);
      res.on('close', () => hanging.delete(res));
      return;
    }
    if (script) return send(res, script.status, script.body ?? '', script.headers ?? {});
    let payload;
    try {
      payload = JSON.parse(record.body);
    } catch {
      return json(res, 400, { error: 'Invalid JSON' });
    }
    json(res, 200, { ok: true, apartments: payload?.payload?.apartments?.length ?? 0 });
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://stub');
    const origin = req.headers.origin ?? null;
    // one request a connection: a kept-alive socket the server times out could fail the next post
    res.setHeader('Connection', 'close');
    if (appOrigin && origin === appOrigin) {
      res.setHeader('Access-Control-Allow-Origin', appOrigin);
      res.setHeader('Vary', 'Origin');
    }
    try {
      const body = req.method === 'OPTIONS' ? '' : await readBody(req);
      const record = { method: req.method, path: url.pathname, headers: { ...req.headers }, body };
      requests.push(record);
      if (req.method === 'OPTIONS') {
        if (appOrigin && origin === appOrigin) {
          res.setHeader('Access-Control-Allow-Methods', 'POST, OPTIONS');
          res.setHeader('Access-Control-Allow-Headers', ALLOW_HEADERS);
          res.setHeader('Access-Control-Max-Age', '600');
        }
        return send(res, 204);
      }
      if (url.pathname === '/public/publish' && req.method === 'POST') return await publish(req, res, record);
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
    /** Every request so far: method, path, headers (lower-case names), body text. */
    requests,
    /** The publishes so far. */
    publishes: () => requests.filter((r) => r.method === 'POST' && r.path === '/public/publish'),
    /**
     * Scripts the next authorised publishes: {status, body, headers}, 'close' (the socket is
     * closed without an answer), 'hang' (never answered), or null (a normal 200).
     */
    script(answer) {
      script = answer;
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
  const stub = await startPublicWorkerStub({
    port: Number(arg('--port') ?? 0),
    adminKey: arg('--admin-key') ?? undefined,
    appOrigin: arg('--origin') ?? null,
  });
  console.log(`Public worker stub: ${stub.url}/`);
}
