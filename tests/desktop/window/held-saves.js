// Saves held at the host's gate on their worker (--test-hold-saves). "answer": while the first
// is held the window answers and draws, and the calls behind it wait their turn; each is let go
// in turn and the replies come in order. "close": the script returns while its save is held;
// the window is then closed.
const ipc = window.__VARNELO_IPC__;
const probe = (what) => window.webkit.messageHandlers.varneloTest.postMessage(what);
const ws = @HOME@ + '/Retenido';
const mode = @MODE@;

// A database of several bridge pieces whose bytes never repeat a piece, after the header.
const database = (seed) => {
  const bytes = new Uint8Array(6 * 1024 * 1024 + 5);
  bytes.set(new TextEncoder().encode('SQLite format 3\u0000'));
  let x = seed;
  for (let i = 16; i < bytes.length; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x & 255;
  }
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
};
const digest = async (b64) => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return [...d].map((b) => b.toString(16).padStart(2, '0')).join('');
};

await ipc.invoke('setup_workspace', { path: ws });
const order = [];
const note = (what) => (value) => { order.push(what); return value; };
const failed = (what) => (error) => { order.push(`${what} failed: ${error}`); };
// Probes until a save is held at the gate, or a reply came instead.
const untilHeld = async (answered) => {
  let held = 0;
  while (order.length === answered && (held = (await probe('held')).held) === 0);
  return held;
};

const first = database(0x9e3779b9);
const saving = ipc.invoke('save_workspace', { path: ws, dbB64: first }).then(note('save 1'), failed('save 1'));
const heldFirst = await untilHeld(0);
if (mode === 'close') return { heldFirst, order, digest: await digest(first) };

const second = database(0x2545f491);
const savingAgain = ipc.invoke('save_workspace', { path: ws, dbB64: second }).then(note('save 2'), failed('save 2'));
const listing = ipc.invoke('list_backups', { path: ws }).then(note('list'), failed('list'));
// The window while the save is held: it answers, and it draws frames.
const answers = [];
for (let i = 0; i < 5; i++) answers.push((await probe('held')).held);
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
await frame();
await frame();
const whileHeld = [...order];
await probe('release');
await saving;
const heldSecond = await untilHeld(1);
const afterFirst = [...order];
await probe('release');
await Promise.all([saving, savingAgain, listing]);
return {
  heldFirst,
  answers,
  whileHeld,
  heldSecond,
  afterFirst,
  order,
  digest: await digest(second),
};
