// The page's fetches to a WebDAV server that sends no CORS headers, before and after the host
// allows the server the sync settings name (@MODE@: { url, other }, the same server under
// another host name); the answers it read.
const ipc = window.__VARNELO_IPC__;
const { url, other } = @MODE@;
const call = async (args) => {
  try { return { ok: true, value: await ipc.invoke('allow_sync_server', args) }; }
  catch (error) { return { ok: false, error: String(error) }; }
};
const auth = 'Basic ' + btoa('demo:demo');
const dav = async (method, path, body, headers = {}) => {
  try {
    const r = await fetch(url + path, { method, body, headers: { Authorization: auth, ...headers } });
    await r.text();
    return { status: r.status, etag: r.headers.get('ETag') !== null, lockToken: r.headers.get('Lock-Token') !== null };
  } catch (error) {
    return { failed: error.name };
  }
};
const lockBody = '<?xml version="1.0" encoding="utf-8"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/>' +
  '</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>varnelo</D:owner></D:lockinfo>';
const round = async (name) => ({
  propfind: await dav('PROPFIND', '/', undefined, { Depth: '0' }),
  put: await dav('PUT', `/${name}.sqlite`, 'SQLite format 3\u0000', { 'Content-Type': 'application/octet-stream' }),
  lock: await dav('LOCK', `/${name}.lock`, lockBody, { Depth: '0', Timeout: 'Second-60', 'Content-Type': 'application/xml' }),
});
const result = {};
result.before = await round('antes');
result.refused = {};
for (const bad of ['http://demo:demo@' + url.slice('http://'.length), 'ftp://127.0.0.1/', 'file:///etc/']) {
  result.refused[bad.slice(0, 10)] = await call({ url: bad });
}
result.missingUrl = await call({});
result.otherAllowed = await call({ url: other + '/dav' });
result.otherServer = await round('otro');
result.allowed = await call({ url: url + '/dav/' });
result.after = await round('despues');
// a refused login is the server's answer, not a question the view holds the request for
result.wrongPassword = await dav('PROPFIND', '/', undefined, { Depth: '0', Authorization: 'Basic ' + btoa('demo:mala') });
// The web process keeps an origin it was once allowed until it ends: what changes is what the
// view names, so these only answer.
result.secretRefused = await call({ url: 'https://ana:secreto@127.0.0.1/' });
result.cleared = await call({ url: '' });
return result;
