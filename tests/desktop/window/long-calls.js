// Calls and replies longer than one bridge message arrive whole: a database of several
// pieces, and a text whose piece ends fall inside surrogate pairs and UTF-8 sequences.
const ipc = window.__VARNELO_IPC__;
const home = @HOME@;
const call = async (cmd, args) => {
  try { return { ok: true, value: await ipc.invoke(cmd, args) }; }
  catch (error) { return { ok: false, error }; }
};
const result = {};

// 5 MiB of bytes that never repeat a piece, after the SQLite header.
const bytes = new Uint8Array(5 * 1024 * 1024 + 1);
bytes.set(new TextEncoder().encode('SQLite format 3\u0000'));
let x = 0x9e3779b9;
for (let i = 16; i < bytes.length; i++) {
  x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
  bytes[i] = x & 255;
}
let binary = '';
for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
const db = btoa(binary);
const ws = home + '/Largo';
result.setup = await call('setup_workspace', { path: ws });
result.save = await call('save_workspace', { path: ws, dbB64: db });
const opened = await call('open_workspace', { path: ws });
result.open = { ok: opened.ok, same: opened.ok && opened.value.db_base64 === db };
// Asked for in pieces, the database comes as the pieces it travelled in, the rest as text.
const inPieces = await ipc.invoke('open_workspace', { path: ws }, { pieces: true });
result.pieces = {
  count: inPieces.db_base64.pieces.length,
  same: inPieces.db_base64.pieces.join('') === db,
  json: typeof inPieces.workspace_json === 'string' && inPieces.workspace_json === opened.value.workspace_json,
  paths: [inPieces.db_path, inPieces.backups_dir].every((p) => typeof p === 'string' && p.startsWith(ws)),
};
const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
result.digest = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');

// 'a😀ñ' is 3 UTF-16 units and 7 UTF-8 bytes. The pieces of a call are 4 MiB units and those
// of a reply 4 MiB bytes, neither a multiple of those, so three piece ends in a row meet the
// inside of a surrogate pair, or of a UTF-8 sequence, at least once.
const written = JSON.stringify({ nombre: 'a😀ñ'.repeat(4400000) });
const project = home + '/Proyecto largo';
const db2 = btoa('SQLite format 3\u0000' + 'x'.repeat(84));
result.write = await call('write_project_folder', { path: project, projectJson: written, dbBase64: db2, overwrite: false });
const read = JSON.stringify({ nombre: 'a😀ñ'.repeat(2200000) });
const other = home + '/Proyecto leído';
await call('write_project_folder', { path: other, projectJson: read, dbBase64: db2, overwrite: false });
const opened2 = await call('open_project_folder', { path: other });
result.read = { ok: opened2.ok, same: opened2.ok && opened2.value.project_json === read };

// A long text of quotes and backslashes: in the reply each is escaped, so the ends of its
// pieces fall inside runs of backslashes of either parity.
const tricky = JSON.stringify({ nombre: '\\"\\\\"x\\'.repeat(700000), fin: 'ñ"' });
const trickyPath = home + '/Proyecto raro';
await call('write_project_folder', { path: trickyPath, projectJson: tricky, dbBase64: db2, overwrite: false });
const plain = await call('open_project_folder', { path: trickyPath });
const pieced = await ipc.invoke('open_project_folder', { path: trickyPath }, { pieces: true });
result.tricky = {
  plain: plain.ok && plain.value.project_json === tricky,
  pieces: pieced.project_json.pieces.join('') === tricky,
  db: pieced.db_base64 === db2,
};

// A call carrying texts in pieces (cut anywhere, inside a surrogate pair too) arrives as
// those texts; a short call made while it is being cut goes after it.
const ws3 = home + '/Largo3';
await call('setup_workspace', { path: ws3 });
const cutAt = (text, size) => {
  const pieces = [];
  for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size));
  return { pieces };
};
const cutOrder = [];
const cutSave = ipc
  .invoke('save_workspace', { path: ws3, dbB64: cutAt(db, 1000003) }, { pieces: true })
  .then(() => cutOrder.push('save'), (error) => cutOrder.push('save: ' + error));
const cutOpen = call('open_workspace', { path: ws3 }).then((r) => (cutOrder.push('open'), r));
await cutSave;
const reopened = await cutOpen;
const cutProject = home + '/Proyecto en piezas';
const mixed = JSON.stringify({ raro: '\\"\\\\"x\\'.repeat(250000), nombre: 'a😀ñ'.repeat(900000) });
// cut inside the escapes, between the halves of a pair, and every 3,333,331 units after
const splitPair = mixed.indexOf('😀', 3000000) + 1;
const mixedPieces = [mixed.slice(0, 1000003), mixed.slice(1000003, splitPair), ...cutAt(mixed.slice(splitPair), 3333331).pieces];
const cutWrite = await ipc
  .invoke(
    'write_project_folder',
    { path: cutProject, projectJson: { pieces: mixedPieces }, dbBase64: { pieces: [db2.slice(0, 5), db2.slice(5)] }, overwrite: false },
    { pieces: true },
  )
  .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
const cutRead = await call('open_project_folder', { path: cutProject });
result.cut = {
  order: cutOrder,
  open: reopened.ok && reopened.value.db_base64 === db,
  write: cutWrite.ok,
  read: cutRead.ok && cutRead.value.project_json === mixed && cutRead.value.db_base64 === db2,
};

// Two long calls asked at once, and a short one while their pieces go: each arrives whole.
const ws2 = home + '/Largo2';
await call('setup_workspace', { path: ws2 });
const both = await Promise.all([
  call('save_workspace', { path: ws2, dbB64: db }),
  call('write_project_folder', { path: home + '/Proyecto a la vez', projectJson: written, dbBase64: db2, overwrite: false }),
  call('open_workspace', { path: ws }),
]);
result.together = both.map((r) => r.ok);
result.togetherOpen = both[2].ok && both[2].value.db_base64 === db;
return result;
