// The fault proxy in front of the test WebDAV server. It logs each request's method and path
// (never a header or a body: they carry passwords) and applies fault rules; everything else,
// OPTIONS and the Origin header included, goes to the server as sent and comes back as the
// server answered (CORS is the server's own, as a page would meet it without the proxy):
//
//   { method?, path? (a regular expression source), times? (default: every match),
//     status, body? }                  answers that status and body instead of the server
//   { ..., silence: true }             takes the request and never answers
//   { ..., cutRequestAfter: N }        forwards the request, cuts both connections after N body bytes
//   { ..., cutResponseAfter: N }       forwards, cuts the answer to the client after N body bytes
//   { ..., holdRequestAfter: N }       forwards N body bytes, then holds the rest (the log entry
//                                      gets held: true), so the server can be killed mid-upload
//   { ..., delayMs: N }                forwards the request N ms later
//   { ..., holdAnswer: true }          forwards, and holds the server's answer until the rules
//                                      are cleared (the log entry gets held: true)
//   { ..., closeReused: true }         only on a kept-alive connection that carried a request
//                                      before: closes it unanswered, as a server ending an idle
//                                      connection when the next request arrives (the log entry
//                                      gets closed: true)
// An injected status carries the CORS headers the server gave its last answer to the same
// origin, so a page reads it as it would read the server's own.
//
// Each log entry also keeps the Destination header of a MOVE as it arrived.
//
// Control, on the proxy itself: POST /__proxy/rules (one rule as JSON), DELETE /__proxy/rules,
// GET /__proxy/log, DELETE /__proxy/log, and POST /__proxy/restart-server (the server behind
// it started again after a test killed it; answers { pid }).
import http from 'node:http';

/** The CORS headers of a server's answer, to give an injected answer the same. */
const corsOf = (headers) =>
  Object.fromEntries(
    Object.entries(headers).filter(([k]) => k.startsWith('access-control-') || k === 'vary'),
  );

/**
 * The headers of one hop (RFC 9110 §7.6.1), which a proxy keeps to itself: the server's
 * "Connection: keep-alive" passed on would hide this proxy's own idle limit from the client
 * (Node's server then sends no Keep-Alive hint), which then sends on a connection the proxy
 * is closing and reads a reset. Transfer-Encoding stays: Node frames each side's body
 * by it.
 */
function endToEnd(headers) {
  const named = String(headers.connection ?? '')
    .split(',')
    .map((h) => h.trim().toLowerCase())
    .filter(Boolean);
  const hop = new Set(['connection', 'keep-alive', 'proxy-connection', 'te', 'upgrade', ...named]);
  return Object.fromEntries(Object.entries(headers).filter(([k]) => !hop.has(k.toLowerCase())));
}

function readBody(req) {
  return new Promise((resolve) => {
    const parts = [];
    req.on('data', (d) => parts.push(d));
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    req.on('error', () => resolve(''));
  });
}

export function startFaultProxy({ target, port = 0, restartServer }) {
  const targetUrl = new URL(target);
  let rules = [];
  const log = [];
  const held = new Set();
  /** The server's latest CORS headers, by origin. */
  const cors = new Map();
  /** Answers held back by a holdAnswer rule: sent on when the rules are cleared. */
  let heldAnswers = [];
  const releaseAnswers = () => {
    for (const send of heldAnswers) send();
    heldAnswers = [];
  };

  /** Requests each client connection carried. */
  const carried = new WeakMap();
  const matching = (req, path) => {
    const reused = (carried.get(req.socket) ?? 0) > 1;
    const rule = rules.find(
      (r) =>
        (!r.closeReused || reused) &&
        (!r.method || r.method === req.method) &&
        (!r.path || new RegExp(r.path).test(path)) &&
        (r.times === undefined || r.times > 0),
    );
    if (rule && rule.times !== undefined) rule.times--;
    return rule;
  };

  const control = async (req, res, path) => {
    const reply = (status, value) => {
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(value === undefined ? '' : JSON.stringify(value));
    };
    if (path === '/__proxy/rules' && req.method === 'POST') {
      const rule = JSON.parse(await readBody(req));
      rules.push(rule);
      return reply(200, { rules: rules.length });
    }
    if (path === '/__proxy/rules' && req.method === 'DELETE') {
      rules = [];
      for (const s of held) s.destroy();
      held.clear();
      releaseAnswers();
      return reply(200, {});
    }
    if (path === '/__proxy/log' && req.method === 'GET') return reply(200, log);
    if (path === '/__proxy/log' && req.method === 'DELETE') {
      log.length = 0;
      return reply(200, {});
    }
    if (path === '/__proxy/restart-server' && req.method === 'POST' && restartServer) {
      await readBody(req);
      try {
        return reply(200, { pid: await restartServer() });
      } catch (err) {
        return reply(500, { error: String(err?.message ?? err) });
      }
    }
    return reply(404, { error: 'unknown control path' });
  };

  const forward = (req, res, rule, entry) => {
    const headers = { ...endToEnd(req.headers), host: targetUrl.host };
    if (headers.destination) {
      try {
        const d = new URL(headers.destination);
        headers.destination = `${targetUrl.origin}${d.pathname}${d.search}`;
      } catch {
        // left as sent: the server judges it
      }
    }
    const upstream = http.request(
      // A connection per request: a server that ends a kept-alive connection (Apache does
      // after 100 requests) would otherwise cut a request the client sent whole.
      {
        host: targetUrl.hostname,
        port: targetUrl.port,
        method: req.method,
        path: req.url,
        headers,
        agent: false,
      },
      (answer) => {
        const out = endToEnd(answer.headers);
        if (req.headers.origin) cors.set(req.headers.origin, corsOf(out));
        entry.status = answer.statusCode;
        if (rule?.holdAnswer) {
          entry.held = true;
          heldAnswers.push(() => {
            res.writeHead(answer.statusCode, out);
            answer.pipe(res);
          });
          return;
        }
        if (rule?.cutResponseAfter !== undefined) {
          res.writeHead(answer.statusCode, out);
          let sent = 0;
          answer.on('data', (chunk) => {
            const room = rule.cutResponseAfter - sent;
            if (room <= 0) return;
            res.write(chunk.subarray(0, Math.max(0, Math.min(room, chunk.length))));
            sent += chunk.length;
            if (sent >= rule.cutResponseAfter) {
              answer.destroy();
              res.socket?.destroy();
            }
          });
          answer.on('end', () => res.end());
          return;
        }
        res.writeHead(answer.statusCode, out);
        answer.pipe(res);
      },
    );
    upstream.on('error', () => {
      res.socket?.destroy();
      req.socket?.destroy();
    });
    if (rule?.holdRequestAfter !== undefined) {
      let seen = 0;
      req.on('data', (chunk) => {
        const room = rule.holdRequestAfter - seen;
        if (room > 0) upstream.write(chunk.subarray(0, Math.min(room, chunk.length)));
        seen += chunk.length;
        if (seen >= rule.holdRequestAfter && !entry.held) {
          entry.held = true;
          req.pause();
          held.add(req.socket);
          req.socket.once('close', () => held.delete(req.socket));
        }
      });
      return;
    }
    if (rule?.cutRequestAfter !== undefined) {
      let seen = 0;
      req.on('data', (chunk) => {
        const room = rule.cutRequestAfter - seen;
        if (room > 0) upstream.write(chunk.subarray(0, Math.min(room, chunk.length)));
        seen += chunk.length;
        if (seen >= rule.cutRequestAfter) {
          req.pause();
          upstream.destroy();
          req.socket.destroy();
        }
      });
      req.on('end', () => upstream.end());
      return;
    }
    req.pipe(upstream);
  };

  const server = http.createServer(async (req, res) => {
    const path = new URL(req.url, 'http://proxy').pathname;
    if (path.startsWith('/__proxy/')) return control(req, res, path);
    const entry = { method: req.method, path: decodeURIComponent(path) };
    if (req.headers.destination) entry.destination = req.headers.destination;
    log.push(entry);
    carried.set(req.socket, (carried.get(req.socket) ?? 0) + 1);
    const rule = matching(req, entry.path);
    if (rule?.closeReused) {
      entry.closed = true;
      req.socket.destroy();
      return;
    }
    if (rule?.silence) {
      held.add(req.socket);
      req.socket.once('close', () => held.delete(req.socket));
      req.resume();
      return;
    }
    if (rule?.status !== undefined) {
      entry.status = rule.status;
      entry.injected = true;
      await readBody(req);
      res.writeHead(rule.status, { 'content-type': 'text/plain', ...cors.get(req.headers.origin) });
      res.end(rule.body ?? '');
      return;
    }
    if (rule?.delayMs) {
      req.pause();
      setTimeout(() => forward(req, res, rule, entry), rule.delayMs);
      return;
    }
    forward(req, res, rule, entry);
  });
  server.keepAliveTimeout = 1000;

  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      const url = `http://127.0.0.1:${bound}`;
      resolve({
        url,
        port: bound,
        log,
        addRule(rule) {
          rules.push({ ...rule });
        },
        clearRules() {
          rules = [];
          for (const s of held) s.destroy();
          held.clear();
          releaseAnswers();
        },
        clearLog() {
          log.length = 0;
        },
        stop() {
          heldAnswers = [];
          for (const s of held) s.destroy();
          server.closeAllConnections?.();
          return new Promise((r) => server.close(() => r()));
        },
      });
    });
  });
}
