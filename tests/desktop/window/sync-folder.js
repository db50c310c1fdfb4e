// A project folder's project uploaded from the sync tab: the host's engine does the run. The
// project is grown first past the bridge's message size, so its save into the folder and the
// upload both carry the database in pieces; the digests say what each side got.
@PRELUDE@
@SYNC@
await until(() => document.querySelector('aside'), 'the project folder opened', 180000);
const pm = await projectManager();
const store = pm.getStore();
const note = 'Notas del huésped, largas y sin repetirse. '.repeat(60);
await store.transaction((tx) => {
  for (let i = 0; i < 2500; i++)
    tx.executeWithParams(
      "INSERT INTO bookings (id, check_in, check_out, status, guest_name, raw_description) VALUES (?, '2026-03-01', '2026-03-04', 'confirmed', ?, ?)",
      [`relleno-${i}`, `Huésped ${i}`, `${i} ${note}`],
    );
});
await pm.saveProject();
await saveSyncAccount(@DAV_URL@);
const toasts = await upload();
const hex = async (bytes) =>
  [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
const bytes = await store.export();
return { toasts, id: pm.getCurrentProjectId(), size: bytes.length, sha256: await hex(bytes) };
