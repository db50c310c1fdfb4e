// Calls the host must refuse or read in part: one nested 50,000 levels deep, then one whose
// ignored array outweighs its database, sent with a small call right behind it. The window
// lives on and answers each in the order sent.
const ipc = window.__VARNELO_IPC__;
const home = @HOME@;
const call = async (cmd, args) => {
  try { return { ok: true, value: await ipc.invoke(cmd, args) }; }
  catch (error) { return { ok: false, error }; }
};
const ws = home + '/Limites';
const result = {};
result.setup = await call('setup_workspace', { path: ws });

// The page's JSON.stringify gives up long before 50,000 levels: the text is made by hand and
// handed to the bridge the way invoke hands its calls.
const raw = (text) =>
  new Promise((resolve) => {
    const id = 'deep-' + Math.random();
    const onReply = (event) => {
      if (event.lastEventId !== id) return;
      window.removeEventListener('varnelo-reply', onReply);
      resolve(JSON.parse(event.data));
    };
    window.addEventListener('varnelo-reply', onReply);
    window.dispatchEvent(new MessageEvent('varnelo-call', { data: text, lastEventId: id }));
  });
const deep = '['.repeat(50000) + ']'.repeat(50000);
result.deep = await raw(JSON.stringify({ cmd: 'list_backups', args: { path: ws } }).slice(0, -2) + ',"x":' + deep + '}}');
result.after = await call('list_backups', { path: ws });

const header = 'SQLite format 3\u0000';
const db = btoa(header + 'b'.repeat(3000));
const order = [];
const big = call('save_workspace', { junk: new Array(6000000).fill(0), path: ws, dbB64: db }).then((r) => {
  order.push('big');
  return r;
});
const small = call('list_backups', { path: ws }).then((r) => {
  order.push('small');
  return r;
});
result.big = await big;
result.small = await small;
result.order = order;
const opened = await call('open_workspace', { path: ws });
result.saved = opened.ok && opened.value.db_base64 === db;
return result;
