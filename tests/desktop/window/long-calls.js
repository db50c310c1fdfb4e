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
const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
result.digest = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');

// 'a😀ñ' is 3 UTF-16 units and 7 UTF-8 bytes: piece ends meet every position in it.
const text = JSON.stringify({ nombre: 'a😀ñ'.repeat(900000) });
const project = home + '/Proyecto largo';
result.write = await call('write_project_folder', {
  path: project, projectJson: text, dbBase64: btoa('SQLite format 3\u0000' + 'x'.repeat(84)), overwrite: false,
});
const read = await call('open_project_folder', { path: project });
result.read = { ok: read.ok, same: read.ok && read.value.project_json === text };
return result;
