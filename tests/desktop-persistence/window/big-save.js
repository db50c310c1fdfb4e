// Fills the open workspace to over 50 MB (20,000 bookings with long descriptions) and saves.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout', 180000);
const pm = await projectManager();
const store = pm.getStore();
await store.transaction((tx) => {
  for (let i = 0; i < 20000; i++)
    tx.executeWithParams(
      'INSERT INTO bookings (id, check_in, check_out, status, guest_name, raw_description) VALUES (?, ?, ?, ?, ?, ?)',
      [`relleno-${i}`, '2025-07-01', '2025-07-08', 'confirmed', `Huésped ${i}`, filler(i)],
    );
});
await store.runWriteHook();
await pm.saveProject();
const bytes = (await store.export()).length;
// the library's snapshot of the workspace (written after the save answers), as WebKit's
// IndexedDB holds it and as the app reads it
const id = pm.getCurrentProjectId();
const stored = () =>
  new Promise((resolve, reject) => {
    const req = indexedDB.open('VarneloPersistence');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction('projects').objectStore('projects').get(id);
      get.onsuccess = () => (req.result.close(), resolve(get.result?.data));
      get.onerror = () => reject(get.error);
    };
  });
const end = Date.now() + 300000;
let data = await stored();
while ((data?.size ?? data?.byteLength) !== bytes && Date.now() < end) {
  await sleep(100);
  data = await stored();
}
const record = await pm.libraryRecord(id);
return {
  bytes,
  stored: data instanceof Blob ? 'blob' : typeof data,
  snapshot: record?.data.length ?? null,
};
