// A workspace's project uploaded from the sync tab: the page itself talks to the server.
@PRELUDE@
@SYNC@
await openWorkspaceWithApartment();
await saveSyncAccount(@DAV_URL@);
const toasts = await upload();
return { toasts, id: (await projectManager()).getCurrentProjectId() };
