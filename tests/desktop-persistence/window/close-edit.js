// An edit, and at once the window's close button: nothing has saved it yet.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
const pm = await projectManager();
await edit(pm.getStore(), 'prop-cierre', 'Casa del cierre');
return { edited: true };
