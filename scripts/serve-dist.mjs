// Serves the built web application (dist/) on 127.0.0.1 for a browser.
//   node scripts/serve-dist.mjs [--port N] [--root DIR]
// Port 0 (the default) picks a free port. Prints "Varnelo: http://127.0.0.1:PORT/" once
// listening. Only files inside the root are served; the headers follow public/_headers.
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.ics': 'text/calendar; charset=utf-8',
};

export function startServer({ root, port = 0, host = '127.0.0.1' }) {
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    try {
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        res.writeHead(405).end();
        return;
      }
      const url = new URL(req.url ?? '/', 'http://localhost');
      let path = decodeURIComponent(url.pathname);
      if (path.includes('\0')) throw Object.assign(new Error('bad path'), { code: 'EINVAL' });
      if (path.endsWith('/')) path += 'index.html';
      const file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) {
        res.writeHead(403).end();
        return;
      }
      const stat = await fs.stat(file);
      if (!stat.isFile()) throw Object.assign(new Error('not a file'), { code: 'ENOENT' });
      const immutable = path.startsWith('/assets/');
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file).toLowerCase()] ?? 'application/octet-stream',
        'Content-Length': stat.size,
        'Cache-Control': immutable ? 'public, max-age=31536000, immutable' : 'no-cache',
        'X-Content-Type-Options': 'nosniff',
      });
      if (req.method === 'HEAD') res.end();
      else createReadStream(file).pipe(res);
    } catch (err) {
      const code = err && typeof err === 'object' ? err.code : '';
      res.writeHead(code === 'ENOENT' || code === 'ENOTDIR' || code === 'EINVAL' ? 404 : 500, {
        'Content-Type': 'text/plain; charset=utf-8',
      });
      res.end('Not found');
    }
  });
  return new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const address = server.address();
      resolveListen({ server, url: `http://${host}:${address.port}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : fallback;
  };
  const root = opt('--root', join(fileURLToPath(new URL('..', import.meta.url)), 'dist'));
  const port = Number(opt('--port', process.env.PORT ?? '0'));
  const started = await startServer({ root, port }).catch((err) => {
    if (err?.code !== 'EADDRINUSE') throw err;
    console.error(`Port ${port} is in use; picking a free one.`);
    return startServer({ root, port: 0 });
  });
  console.log(`Varnelo: ${started.url}  (open it in a browser; Ctrl+C stops)`);
}
