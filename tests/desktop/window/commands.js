// A page script reaches every host command through the bridge, and is refused the rest.
const ipc = window.__VARNELO_IPC__;
const home = @HOME@;
const result = {};
const call = async (cmd, args) => {
  try { return { ok: true, value: await ipc.invoke(cmd, args) }; }
  catch (error) { return { ok: false, type: typeof error, error }; }
};
const header = 'SQLite format 3\u0000';
const db = btoa(header + 'x'.repeat(84));
const ws = home + '/Trabajo';
result.setup_workspace = await call('setup_workspace', { path: ws });
result.save_workspace = await call('save_workspace', { path: ws, dbB64: db });
const opened = await call('open_workspace', { path: ws });
result.open_workspace = { ok: opened.ok, same: opened.ok && opened.value.db_base64 === db };
result.create_backup = await call('create_backup', { path: ws });
result.list_backups = await call('list_backups', { path: ws });
const restored = await call('restore_backup', { path: ws, backupName: result.create_backup.value });
result.restore_backup = { ok: restored.ok, same: restored.value === db };
result.reset_workspace = await call('reset_workspace', { path: ws });
const project = home + '/Proyectos/Casa';
result.validate_missing = await call('validate_project_folder', { path: project });
result.write_project_folder = await call('write_project_folder',
  { path: project, projectJson: '{"schema":1}', dbBase64: db, overwrite: false });
const projectOpened = await call('open_project_folder', { path: project });
result.open_project_folder = { ok: projectOpened.ok, json: projectOpened.value && projectOpened.value.project_json };
result.pick_chosen = await call('pick_project_folder', { ignored: true });
result.pick_cancelled = await call('pick_project_folder');
result.webdav_sync = await call('webdav_sync', { args: { password: 'SECRETO-123' } });
result.webdav_sync_settled = await call('webdav_sync_settled',
  { args: { projectPath: project, slug: 'casa', sha256: '0'.repeat(64), localSha256: '1'.repeat(64) } });

result.refused = {};
for (const cmd of ['plugin:dialog|save', 'plugin:dialog|ask', 'plugin:fs|read_text_file', 'plugin:fs|remove',
  'open_workspaces', 'Open_workspace', 'plugin:shell|open']) {
  result.refused[cmd] = await call(cmd, { path: home });
}
result.missing_key = await call('save_workspace', { path: ws, db_b64: db });
result.bad_flag = await call('write_project_folder',
  { path: project, projectJson: '{}', dbBase64: db, overwrite: 'true' });

result.mkdir_inside = await call('plugin:fs|mkdir', { path: home + '/Nuevo/Proyecto', recursive: true });
result.mkdir_escape = await call('plugin:fs|mkdir', { path: home + '/../fuera', recursive: true });
result.join = await call('plugin:path|join', { paths: [home + '/', 'Casa Azul'] });
result.version = await call('plugin:app|version');
result.name = await call('plugin:app|name');

result.open_dialog = await call('plugin:dialog|open',
  { directory: true, multiple: false, title: 'Selecciona carpeta de proyecto' });
result.message = await call('plugin:dialog|message', { message: 'Guardado' });
result.confirm_no = await call('plugin:dialog|confirm', { message: 'ADVERTENCIA: ¿Continuar?' });
result.confirm_yes = await call('plugin:dialog|confirm', { message: '¿Seguro?' });
result.page_confirm = window.confirm('¿Borrar?');

// One at a time, in arrival order: the validation waits for the open picker.
const order = [];
const picking = ipc.invoke('pick_project_folder').then(() => order.push('pick'));
const checking = ipc.invoke('validate_project_folder', { path: project }).then(() => order.push('validate'));
await Promise.all([picking, checking]);
result.order = order;
return result;
