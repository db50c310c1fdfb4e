// The page-side client (web/host/bridge.ts, compiled) over the real bridge.
@BRIDGE@
const home = @HOME@;
const out = {};
out.desktop = isDesktopRuntime();
out.version = await invoke('plugin:app|version');
try { await invoke('open_workspaces'); } catch (error) { out.rejection = [typeof error, error]; }
out.alert = (await alertAsync('Hola')) === undefined;
out.confirmNo = await confirmAsync('¿Seguro?');
out.confirmYes = await confirmAsync('¿Seguro?');
out.confirmEnter = await confirmAsync('¿Borrar todo?');
out.folder = await pickFolder('Elegir carpeta de trabajo');
out.cancelled = await pickFolder('Elegir carpeta de trabajo');
out.joined = await joinPath(home + '//', 'Nuevo proyecto');
await makeDirectory(out.joined + '/datos');
try { await makeDirectory('/etc/varnelo-test'); } catch (error) { out.outside = error; }
return out;
