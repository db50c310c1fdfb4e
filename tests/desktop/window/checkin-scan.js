// One document scanned through the check-in desk in the window: the picture set on the
// page's file input, read by the built OCR files, and the form's export landing in Downloads.
@PRELUDE@
await click('Elegir carpeta de trabajo');
await until(() => document.querySelector('aside'), 'the layout', 180000);
location.hash = '#/checkin-scan';
await click('Escaneo Manual');
const input = await until(() => document.querySelector('input[type="file"][aria-label="Foto del documento"]'), 'the picture input');
const bytes = Uint8Array.from(atob(@PICTURE@), (c) => c.charCodeAt(0));
const files = new DataTransfer();
files.items.add(new File([bytes], 'dni.png', { type: 'image/png' }));
input.files = files.files;
input.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => control('Documento')?.value === '99999999R', 'the form filled by the scan', 180000);
const downloaded = new Promise((resolve) => {
  window.addEventListener('varnelo:download', (event) => resolve(event.detail), { once: true });
  setTimeout(() => resolve({ error: 'no download event' }), 10000);
});
await click('Exportar JSON (Parte)');
const form = {};
for (const [key, label] of [['nombre', 'Nombre'], ['apellidos', 'Apellidos'], ['documento', 'Documento'], ['tipo_documento', 'Tipo'], ['fecha_nacimiento', 'Nacimiento'], ['nacionalidad', 'Nacionalidad'], ['email', 'Email (Opcional)']])
  form[key] = control(label).value;
return { download: await downloaded, form };
