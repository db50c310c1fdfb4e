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
return { bytes: (await store.export()).length };
