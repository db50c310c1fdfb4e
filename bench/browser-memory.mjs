// Shared by the browser benches: the memory of the browser this process started.
import { readdirSync, readFileSync } from 'node:fs';

const pids = () => readdirSync('/proc').filter((p) => /^\d+$/.test(p));
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return ''; // the process ended meanwhile
  }
};

/** Proportional memory (kB, shared pages split) of the browser this process started and its children. */
export function browserPss() {
  const parent = new Map();
  for (const pid of pids()) {
    const stat = read(`/proc/${pid}/stat`);
    parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  const self = String(process.pid);
  const inTree = (pid) => {
    for (let p = parent.get(pid); p && p !== '0'; p = parent.get(p)) if (p === self) return true;
    return false;
  };
  let total = 0;
  for (const pid of parent.keys()) {
    if (!inTree(pid)) continue;
    const pss = /^Pss:\s+(\d+)/m.exec(read(`/proc/${pid}/smaps_rollup`));
    total += pss ? Number(pss[1]) : 0;
  }
  return total;
}
