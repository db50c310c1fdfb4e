// Real WebDAV servers for the sync tests, each started from a temporary configuration on
// 127.0.0.1 and set up as its own documentation has it: Debian's lighttpd with mod_webdav
// (locks in its SQLite database), Apache with mod_dav_fs and DavLockDB, nginx with its dav
// module and dav_ext (a lock zone), and rclone's "serve webdav". Options every start takes:
//   users   [{ user, pass }] for Basic authentication
//   cors    { origin }: the CORS answers a browser page at that origin needs (rclone has none);
//           preflights answered without a password. Without it, no CORS setting at all.
//   locks   false: lighttpd without its lock database, nginx without a lock zone
//   diskBytes  the served folder on a tmpfs of that size (a full disk; needs root)
// startDavStack puts a fault proxy (fault-proxy.mjs) in front, which logs each request's
// method and path and injects faults, passing everything else through as sent.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFaultProxy } from './fault-proxy.mjs';

const LIGHTTPD = ['/usr/sbin/lighttpd', '/usr/bin/lighttpd'].find((p) => existsSync(p)) ?? 'lighttpd';
const APACHE = ['/usr/sbin/apache2', '/usr/sbin/httpd'].find((p) => existsSync(p)) ?? 'apache2';
const APACHE_MODULES =
  ['/usr/lib/apache2/modules', '/usr/lib64/httpd/modules'].find((p) => existsSync(p)) ??
  '/usr/lib/apache2/modules';
const NGINX = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((p) => existsSync(p)) ?? 'nginx';
const NGINX_DAV_EXT =
  [
    '/usr/lib/nginx/modules/ngx_http_dav_ext_module.so',
    '/usr/lib64/nginx/modules/ngx_http_dav_ext_module.so',
  ].find((p) => existsSync(p)) ?? '/usr/lib/nginx/modules/ngx_http_dav_ext_module.so';
const RCLONE = ['/usr/bin/rclone', '/usr/local/bin/rclone'].find((p) => existsSync(p)) ?? 'rclone';
const MODULES =
  ['/usr/lib/lighttpd', '/usr/lib64/lighttpd'].find((p) => existsSync(p)) ?? '/usr/lib/lighttpd';

/** What a page of another origin sends and reads: WebDAV's methods and headers. */
export const CORS_METHODS = 'GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, OPTIONS, LOCK, UNLOCK';
export const CORS_HEADERS =
  'Authorization, Content-Type, Depth, Destination, If, If-Match, If-None-Match, Lock-Token, Overwrite, Timeout';
export const CORS_EXPOSED = 'DAV, ETag, Lock-Token, Content-Length';
const corsHeaders = (origin) => [
  ['Access-Control-Allow-Origin', origin],
  ['Access-Control-Allow-Methods', CORS_METHODS],
  ['Access-Control-Allow-Headers', CORS_HEADERS],
  ['Access-Control-Expose-Headers', CORS_EXPOSED],
  ['Access-Control-Max-Age', '600'],
  ['Vary', 'Origin'],
];

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/**
 * Runs `launch` (a server start on ports just found free) again while another process took
 * one of its ports between the check and the server's bind: suites run side by side.
 */
async function onFreshPorts(launch) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await launch();
    } catch (err) {
      if (attempt >= 5 || !/Address already in use/i.test(String(err?.message))) throw err;
    }
  }
}

/** Whether the server on `port` is this test's: it asks for the test realm's login. */
function answersAsOurs(port, tls) {
  return new Promise((resolve) => {
    const get = tls ? https.get : http.get;
    // the realm tells the server apart; its certificate is checked by the tests that use it
    const req = get({ host: '127.0.0.1', port, path: '/', rejectUnauthorized: false }, (res) => {
      res.resume();
      resolve(res.statusCode === 401 && /varnelo-test/.test(res.headers['www-authenticate'] ?? ''));
    });
    req.once('error', () => resolve(false));
    // a holder of the port that never answers is not ours either: the wait looks again
    req.setTimeout(2_000, () => req.destroy());
  });
}

/**
 * Waits until the server answers on `port` as the test's own (another process may hold a port
 * found free a moment before); rejects with its error log when it exits first.
 */
function waitForPort(port, child, errorLog, name = 'lighttpd', tls = false) {
  // a bound for a server that never answers, long enough for a busy machine
  const deadline = Date.now() + 60_000;
  return new Promise((resolve, reject) => {
    const attempt = async () => {
      const ours = await answersAsOurs(port, tls);
      if (child.exitCode !== null) {
        const log = existsSync(errorLog) ? readFileSync(errorLog, 'utf8') : '';
        reject(new Error(`${name} exited with ${child.exitCode}: ${log}`));
      } else if (ours) resolve();
      else if (Date.now() > deadline) reject(new Error(`${name} did not answer on ${port}`));
      else setTimeout(attempt, 50);
    };
    void attempt();
  });
}

/** A test certificate authority and a server certificate for 127.0.0.1, made with openssl. */
export function makeTestCa(dir) {
  const run = (...args) => execFileSync('openssl', args, { stdio: 'pipe' });
  const ca = { key: join(dir, 'ca.key'), cert: join(dir, 'ca.pem') };
  run(
    'req',
    '-x509',
    '-newkey',
    'rsa:2048',
    '-nodes',
    '-days',
    '2',
    '-subj',
    '/CN=Varnelo Test CA',
    '-keyout',
    ca.key,
    '-out',
    ca.cert,
  );
  const key = join(dir, 'server.key');
  const csr = join(dir, 'server.csr');
  const cert = join(dir, 'server.pem');
  const ext = join(dir, 'server.ext');
  writeFileSync(ext, 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n');
  run('req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', csr);
  run(
    'x509',
    '-req',
    '-in',
    csr,
    '-CA',
    ca.cert,
    '-CAkey',
    ca.key,
    '-CAcreateserial',
    '-days',
    '2',
    '-extfile',
    ext,
    '-out',
    cert,
  );
  const pem = join(dir, 'server-with-key.pem');
  writeFileSync(pem, readFileSync(cert, 'utf8') + readFileSync(key, 'utf8'));
  return { caCert: ca.cert, serverPem: pem };
}

/**
 * A server's folder of its own: `htdocs` (the files served) and the named scratch folders,
 * its ports, its user file (written by `writeUsers`), its error log and, with `tls`, a test CA.
 */
async function serverFolder(name, { scratch = [], users, writeUsers, tls = false, diskBytes = 0 }) {
  const dir = mkdtempSync(join(tmpdir(), `varnelo-${name}-`));
  const root = join(dir, 'htdocs');
  const folders = Object.fromEntries(scratch.map((f) => [f, join(dir, f)]));
  for (const d of [root, ...Object.values(folders)]) mkdirSync(d);
  if (diskBytes) {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${diskBytes},mode=0777`, 'tmpfs', root], {
      stdio: 'pipe',
    });
  }
  const port = await freePort();
  const httpsPort = tls ? await freePort() : 0;
  const userFile = join(dir, 'users');
  writeUsers(userFile, users);
  const errorLog = join(dir, 'error.log');
  const certs = tls ? makeTestCa(dir) : null;
  return { dir, root, folders, port, httpsPort, userFile, errorLog, certs };
}

const plainUsers = (path, users) => writeFileSync(path, users.map((u) => `${u.user}:${u.pass}\n`).join(''));

/**
 * Starts lighttpd. `users`: [{ user, pass }] for Basic authentication (UTF-8 bytes as
 * given). `tls`: also listen with HTTPS (a test CA is made). Resolves
 * { url, httpsUrl, caCert, root, stop }; `root` is the folder the server keeps the files in.
 */
export function startLighttpd(options = {}) {
  return onFreshPorts(() => launchLighttpd(options));
}

async function launchLighttpd({
  users = [{ user: 'demo', pass: 'demo' }],
  tls = false,
  cors = null,
  locks = true,
  diskBytes = 0,
}) {
  const { dir, root, folders, port, httpsPort, userFile, errorLog, certs } = await serverFolder('dav', {
    scratch: ['upload'],
    users,
    writeUsers: plainUsers,
    tls,
    diskBytes,
  });
  const upload = folders.upload;
  const modules = [
    ...(cors ? ['mod_setenv', 'mod_rewrite'] : []),
    'mod_webdav',
    'mod_auth',
    'mod_authn_file',
    ...(tls ? ['mod_openssl'] : []),
  ];
  const auth = `auth.require = ( "/" => ( "method" => "basic", "realm" => "varnelo-test", "require" => "valid-user" ) )`;
  const config = [
    `server.modules = (${modules.map((m) => `"${m}"`).join(', ')})`,
    `server.document-root = "${root}"`,
    `server.upload-dirs = ("${upload}")`,
    `server.errorlog = "${errorLog}"`,
    `server.bind = "127.0.0.1"`,
    `server.port = ${port}`,
    `server.max-request-size = 0`,
    `server.stream-request-body = 0`,
    `webdav.activate = "enable"`,
    `webdav.is-readonly = "disable"`,
    // where mod_webdav keeps its properties and locks; without it, no LOCK
    ...(locks ? [`webdav.sqlite-db-name = "${join(dir, 'webdav.db')}"`] : []),
    `auth.backend = "plain"`,
    `auth.backend.plain.userfile = "${userFile}"`,
    ...(cors
      ? [
          // every answer, the 401 included, carries the CORS headers; a preflight (OPTIONS,
          // which browsers send without a password) is answered without one
          `setenv.add-response-header = (`,
          ...corsHeaders(cors.origin).map(([k, v]) => `  "${k}" => "${v}",`),
          `)`,
          // 1.4.69 never ends its answer to OPTIONS on a path that does not exist: a browser's
          // preflights to new files then hold every connection it may open to the server
          `$HTTP["request-method"] == "OPTIONS" { url.rewrite-once = ( ".*" => "/" ) }`,
          `$HTTP["request-method"] != "OPTIONS" {`,
          `  ${auth}`,
          `}`,
        ]
      : [auth]),
    ...(certs
      ? [
          `$SERVER["socket"] == "127.0.0.1:${httpsPort}" {`,
          `  ssl.engine = "enable"`,
          `  ssl.pemfile = "${certs.serverPem}"`,
          `}`,
        ]
      : []),
    '',
  ].join('\n');
  const confFile = join(dir, 'lighttpd.conf');
  writeFileSync(confFile, config);
  // A group of its own, so a test can kill the server whole (VARNELO_DAV_SERVER_PID).
  const launch = () =>
    spawn(LIGHTTPD, ['-D', '-f', confFile, '-m', MODULES], {
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
  return serverRecord(launch, { dir, root, port, httpsPort, certs, errorLog, graceMs: 2000, diskBytes });
}

/**
 * Starts a server (`launch` spawns it, in a process group of its own), waits until it answers
 * on its ports, and gives what the tests use of it: its addresses, its folder, its process
 * group, a restart (the same server again on the same ports and folder, after a test killed
 * it) and a stop that ends its whole process group, then removes its folder. `name`: what its
 * error log calls it.
 */
async function serverRecord(
  launch,
  { dir, root, port, httpsPort, certs, errorLog, name, graceMs, diskBytes },
) {
  const removeFolder = () => {
    if (diskBytes) execFileSync('umount', ['-l', root], { stdio: 'pipe' });
    rmSync(dir, { recursive: true, force: true });
  };
  let child;
  const started = async () => {
    child = launch();
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    try {
      await waitForPort(port, child, errorLog, name);
      if (httpsPort) await waitForPort(httpsPort, child, errorLog, name, true);
    } catch (err) {
      child.kill('SIGKILL');
      throw new Error(`${err.message} ${stderr}`);
    }
  };
  try {
    await started();
  } catch (err) {
    removeFolder();
    throw err;
  }
  const signal = (sig) => {
    try {
      process.kill(-child.pid, sig);
    } catch {
      child.kill(sig);
    }
  };
  const ended = () =>
    child.exitCode !== null || child.signalCode !== null
      ? Promise.resolve()
      : new Promise((r) => child.once('exit', r));
  return {
    url: `http://127.0.0.1:${port}`,
    httpsUrl: httpsPort ? `https://127.0.0.1:${httpsPort}` : null,
    caCert: certs?.caCert ?? null,
    root,
    port,
    errorLog,
    get pid() {
      return child.pid;
    },
    /** Starts the server again once its killed process has ended; resolves its new pid. */
    async restart() {
      await ended();
      // its workers may hold the ports a moment longer
      for (let attempt = 1; ; attempt++) {
        try {
          await started();
          return child.pid;
        } catch (err) {
          if (attempt >= 5 || !/Address already in use/i.test(String(err?.message))) throw err;
          await ended();
        }
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = ended();
        signal('SIGTERM');
        await Promise.race([gone, new Promise((r) => setTimeout(r, graceMs))]);
        if (child.exitCode === null && child.signalCode === null) signal('SIGKILL');
      }
      removeFolder();
    },
  };
}

/**
 * Starts Apache with mod_dav_fs, the same way and with the same answer as startLighttpd.
 * Apache refuses to serve as root, so when the tests run as root it runs as "nobody" and the
 * folder it serves is open to everyone (tests that write into it directly set umask 0).
 */
export function startApache(options = {}) {
  return onFreshPorts(() => launchApache(options));
}

async function launchApache({
  users = [{ user: 'demo', pass: 'demo' }],
  tls = false,
  cors = null,
  diskBytes = 0,
}) {
  const { dir, root, folders, port, httpsPort, userFile, errorLog, certs } = await serverFolder('apache', {
    scratch: ['run'],
    users,
    writeUsers: htpasswdFile,
    tls,
    diskBytes,
  });
  const run = folders.run;
  const asRoot = process.getuid?.() === 0;
  if (asRoot) for (const d of [dir, root, run]) chmodSync(d, 0o777);
  const modules = [
    'mpm_event',
    'authn_core',
    'authn_file',
    'authz_core',
    'authz_user',
    'auth_basic',
    'dav',
    'dav_fs',
    ...(cors ? ['headers'] : []),
    ...(tls ? ['socache_shmcb', 'ssl'] : []),
  ];
  const config = [
    `ServerRoot "${dir}"`,
    `PidFile "${run}/httpd.pid"`,
    ...modules.map((m) => `LoadModule ${m}_module "${APACHE_MODULES}/mod_${m}.so"`),
    `Listen 127.0.0.1:${port}`,
    `ServerName 127.0.0.1`,
    `ErrorLog "${errorLog}"`,
    `LogLevel warn`,
    `Mutex file:${run}`,
    `DocumentRoot "${root}"`,
    `DavLockDB "${run}/davlock"`,
    `LimitRequestBody 0`,
    `Timeout 600`,
    `KeepAlive Off`,
    `<Directory "${root}">`,
    `  Dav On`,
    `  AuthType Basic`,
    `  AuthName varnelo-test`,
    `  AuthUserFile "${userFile}"`,
    ...(cors
      ? [
          // a preflight comes without a password: OPTIONS needs none, every other method does
          `  <LimitExcept OPTIONS>`,
          `    Require valid-user`,
          `  </LimitExcept>`,
          ...corsHeaders(cors.origin).map(([k, v]) => `  Header always set ${k} "${v}"`),
        ]
      : [`  Require valid-user`]),
    `</Directory>`,
    ...(certs
      ? [
          `Listen 127.0.0.1:${httpsPort}`,
          `SSLSessionCache "shmcb:${run}/ssl_scache(512000)"`,
          `<VirtualHost 127.0.0.1:${httpsPort}>`,
          `  SSLEngine on`,
          `  SSLCertificateFile "${certs.serverPem}"`,
          `</VirtualHost>`,
        ]
      : []),
    '',
  ].join('\n');
  const confFile = join(dir, 'httpd.conf');
  writeFileSync(confFile, config);
  chmodSync(confFile, 0o644);
  if (certs) chmodSync(certs.serverPem, 0o644);
  const command = asRoot
    ? [
        'setpriv',
        ['--reuid=65534', '--regid=65534', '--clear-groups', APACHE, '-f', confFile, '-DFOREGROUND'],
      ]
    : [APACHE, ['-f', confFile, '-DFOREGROUND']];
  const launch = () => spawn(command[0], command[1], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  return serverRecord(launch, {
    dir,
    root,
    port,
    httpsPort,
    certs,
    errorLog,
    name: 'apache2',
    graceMs: 3000,
    diskBytes,
  });
}

/** A user file in Apache's htpasswd format (nginx and rclone read it too). */
function htpasswdFile(path, users) {
  writeFileSync(path, '');
  for (const u of users) execFileSync('htpasswd', ['-b', path, u.user, u.pass], { stdio: 'pipe' });
  chmodSync(path, 0o644);
}

/**
 * Starts nginx with its dav module and dav_ext (PROPFIND, OPTIONS, LOCK, UNLOCK; locks kept in
 * a shared zone), one process of its own, the same way and with the same answer as
 * startLighttpd.
 */
export function startNginx(options = {}) {
  return onFreshPorts(() => launchNginx(options));
}

async function launchNginx({
  users = [{ user: 'demo', pass: 'demo' }],
  tls = false,
  cors = null,
  locks = true,
  diskBytes = 0,
}) {
  const { dir, root, folders, port, httpsPort, userFile, errorLog, certs } = await serverFolder('nginx', {
    scratch: ['temp'],
    users,
    writeUsers: htpasswdFile,
    tls,
    diskBytes,
  });
  const temp = folders.temp;
  const config = [
    `load_module "${NGINX_DAV_EXT}";`,
    `daemon off;`,
    // one process: it serves as the user who started it
    `master_process off;`,
    `pid "${join(dir, 'nginx.pid')}";`,
    `error_log "${errorLog}" warn;`,
    `events { worker_connections 512; }`,
    `http {`,
    `  access_log off;`,
    ...['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((t) => `  ${t}_temp_path "${temp}/${t}";`),
    ...(locks ? [`  dav_ext_lock_zone zone=varnelo:1m;`] : []),
    `  server {`,
    `    listen 127.0.0.1:${port};`,
    ...(certs
      ? [
          `    listen 127.0.0.1:${httpsPort} ssl;`,
          `    ssl_certificate "${certs.serverPem}";`,
          `    ssl_certificate_key "${certs.serverPem}";`,
        ]
      : []),
    `    root "${root}";`,
    `    client_max_body_size 0;`,
    `    client_body_timeout 600s;`,
    `    location / {`,
    ...(cors
      ? [
          // "always": the 401 and the errors carry them too
          ...corsHeaders(cors.origin).map(([k, v]) => `      add_header ${k} "${v}" always;`),
          // a preflight (only it asks Access-Control-Request-Method) before the password check
          `      if ($http_access_control_request_method) { return 204; }`,
        ]
      : []),
    `      auth_basic "varnelo-test";`,
    `      auth_basic_user_file "${userFile}";`,
    `      dav_methods PUT DELETE MKCOL COPY MOVE;`,
    ...(locks
      ? [`      dav_ext_methods PROPFIND OPTIONS LOCK UNLOCK;`, `      dav_ext_lock zone=varnelo;`]
      : [`      dav_ext_methods PROPFIND OPTIONS;`]),
    `      dav_access user:rw group:rw all:rw;`,
    `    }`,
    `  }`,
    `}`,
    '',
  ].join('\n');
  const confFile = join(dir, 'nginx.conf');
  writeFileSync(confFile, config);
  const launch = () =>
    spawn(NGINX, ['-p', dir, '-c', confFile], {
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
  return serverRecord(launch, {
    dir,
    root,
    port,
    httpsPort,
    certs,
    errorLog,
    name: 'nginx',
    graceMs: 2000,
    diskBytes,
  });
}

/**
 * Starts rclone's "serve webdav" on a local folder, the same way and with the same answer as
 * startLighttpd (HTTP only: one address per process). It reads the folder afresh on every
 * request, so what a test writes into it directly is seen at once.
 */
export function startRclone(options = {}) {
  return onFreshPorts(() => launchRclone(options));
}

async function launchRclone({ users = [{ user: 'demo', pass: 'demo' }], diskBytes = 0 }) {
  // 1.60 has no CORS setting: a browser page cannot reach it (the `cors` option is ignored)
  const { dir, root, port, userFile, errorLog } = await serverFolder('rclone', {
    users,
    writeUsers: htpasswdFile,
    diskBytes,
  });
  const args = [
    'serve',
    'webdav',
    root,
    '--config',
    join(dir, 'rclone.conf'),
    '--addr',
    `127.0.0.1:${port}`,
    '--htpasswd',
    userFile,
    '--realm',
    'varnelo-test',
    '--dir-cache-time',
    '0s',
    '--log-file',
    errorLog,
  ];
  const launch = () => spawn(RCLONE, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  return serverRecord(launch, {
    dir,
    root,
    port,
    httpsPort: 0,
    certs: null,
    errorLog,
    name: 'rclone',
    graceMs: 2000,
    diskBytes,
  });
}

/** The servers the tests run against, by name. */
export const DAV_SERVERS = {
  lighttpd: startLighttpd,
  apache: startApache,
  nginx: startNginx,
  rclone: startRclone,
};

/**
 * A server (`server`: "lighttpd", the default, "apache", "nginx" or "rclone") and the fault proxy in front of
 * it: { dav, proxy, url (the proxy's), stop }.
 */
export async function startDavStack(options = {}) {
  const start = DAV_SERVERS[options.server ?? 'lighttpd'];
  if (!start) throw new Error(`unknown WebDAV server ${options.server}`);
  const dav = await start(options);
  const proxy = await startFaultProxy({
    target: dav.url,
    port: options.proxyPort ?? 0,
    restartServer: () => dav.restart(),
  });
  return {
    dav,
    proxy,
    url: proxy.url,
    async stop() {
      await proxy.stop();
      await dav.stop();
    },
  };
}

/** Every server the tests know, in the order suites run them. */
export const DAV_SERVER_NAMES = Object.keys(DAV_SERVERS);
