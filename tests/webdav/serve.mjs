// Starts the test WebDAV server and its fault proxy for a process that is not Node (the
// native tests): prints one JSON line { url, davUrl, httpsUrl, caCert, root } and runs until
// its standard input closes or it is told to stop.
import { startDavStack } from './dav-server.mjs';

// DAV_USERS: a JSON list of { user, pass } (default demo/demo).
const users = process.env.DAV_USERS ? JSON.parse(process.env.DAV_USERS) : [{ user: 'demo', pass: 'demo' }];
// DAV_SERVER: "lighttpd" (default) or "apache".
const stack = await startDavStack({
  users,
  tls: process.env.DAV_TLS === '1',
  server: process.env.DAV_SERVER || 'lighttpd',
  // DAV_LOCKS=0: lighttpd without its lock database, nginx without a lock zone
  locks: process.env.DAV_LOCKS !== '0',
  // DAV_CORS_ORIGIN: the origin of a browser page the server answers with CORS (none unless told)
  ...(process.env.DAV_CORS_ORIGIN ? { cors: { origin: process.env.DAV_CORS_ORIGIN } } : {}),
});
process.stdout.write(
  `${JSON.stringify({
    url: stack.url,
    davUrl: stack.dav.url,
    httpsUrl: stack.dav.httpsUrl,
    caCert: stack.dav.caCert,
    root: stack.dav.root,
    serverPid: stack.dav.pid,
  })}\n`,
);
const stop = async () => {
  await stack.stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
process.stdin.on('end', stop);
process.stdin.resume();
