// A project folder's project uploaded from the sync tab: the host's engine does the run.
@PRELUDE@
@SYNC@
await until(() => document.querySelector('aside'), 'the project folder opened', 180000);
await saveSyncAccount(@DAV_URL@);
const toasts = await upload();
return { toasts, id: (await projectManager()).getCurrentProjectId() };
