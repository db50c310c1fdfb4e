// A page-made download (object URL + download attribute) lands in Downloads under a
// clean, unique name, and the page learns where.
const done = () => new Promise((resolve) => {
  window.addEventListener('varnelo:download', (event) => resolve(event.detail), { once: true });
  setTimeout(() => resolve({ error: 'no download event' }), 10000);
});
const save = async (name, text) => {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  const finished = done();
  a.click();
  const detail = await finished;
  a.remove();
  URL.revokeObjectURL(url);
  return detail;
};
return {
  first: await save('varnelo_data_1.json', '{"n":1}'),
  second: await save('varnelo_data_1.json', '{"n":2}'),
  sneaky: await save('../../fuera.json', '{"n":3}'),
};
