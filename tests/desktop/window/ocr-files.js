// The OCR engine's files as the window serves them, and its worker and core starting under
// the window's policy (the engine's own load message: the worker imports the core and
// compiles its WebAssembly).
const hex = (buf) => [...new Uint8Array(buf)].map((b) => b.toString(16).padStart(2, '0')).join('');
const files = {};
for (const name of ['worker.min.js', 'tesseract-core.wasm.js', 'spa.traineddata', 'eng.traineddata']) {
  const r = await fetch(`/tesseract/${name}`);
  const bytes = await r.arrayBuffer();
  files[name] = {
    status: r.status,
    type: r.headers.get('content-type'),
    bytes: bytes.byteLength,
    sha256: hex(await crypto.subtle.digest('SHA-256', bytes)),
  };
}
const worker = new Worker('/tesseract/worker.min.js');
const started = await new Promise((resolve) => {
  const timer = setTimeout(() => resolve({ status: 'timeout' }), 60000);
  worker.onerror = (e) => {
    clearTimeout(timer);
    resolve({ status: 'error', message: String(e.message || 'worker error') });
  };
  worker.onmessage = ({ data }) => {
    if (data.status !== 'resolve' && data.status !== 'reject') return;
    clearTimeout(timer);
    resolve({ status: data.status, data: data.data });
  };
  worker.postMessage({
    workerId: 'w1',
    jobId: 'j1',
    action: 'load',
    payload: { options: { lstmOnly: true, corePath: '/tesseract/tesseract-core.wasm.js', logging: false } },
  });
});
worker.terminate();
return { files, started };
