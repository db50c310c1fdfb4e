// The fixture page loads under its policy; WebAssembly compiles while streaming.
await window.__fixtureReady;
const out = {};
out.title = document.title;
out.location = location.href;
out.inlineRan = window.__fixtureInline === true;
out.wasmAdd = window.__fixtureWasm;
const wasmResponse = await fetch('/vendor/tiny.wasm');
out.wasmType = wasmResponse.headers.get('content-type');
const module = await WebAssembly.compileStreaming(fetch('/vendor/tiny.wasm'));
out.wasmExports = WebAssembly.Module.exports(module).map((e) => e.name);
const boot = await fetch('/');
out.bootType = boot.headers.get('content-type');
out.csp = boot.headers.get('content-security-policy');
out.sameAsIndex = (await boot.text()) === (await (await fetch('/index.html')).text());
out.fallback = (await (await fetch('/no/such/page')).text()).includes('<title>Varnelo</title>');
const spa = await fetch('/tesseract/spa.traineddata');
out.spaBytes = (await spa.arrayBuffer()).byteLength;
const eng = await fetch('/tesseract/eng.traineddata');
out.engBytes = (await eng.arrayBuffer()).byteLength;
try { out.evalResult = eval('1 + 1'); } catch (error) { out.evalBlocked = error.name; }
out.secure = window.isSecureContext;
out.bridgeText = document.querySelector('#bridge b').textContent;
out.randomUUID = typeof crypto.randomUUID === 'function';
return out;
