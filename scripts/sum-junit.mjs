// Sums the JUnit XML files of a results folder into one line "N passed, N failed".
// Suites named after the folder exited non-zero; one that reported no failure of its
// own counts as one failed test, so a crash can never pass unnoticed.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir, ...exitedNonZero] = process.argv.slice(2);
let passed = 0;
let failed = 0;
let skipped = 0;
const failedBySuite = new Map();

for (const file of readdirSync(dir)
  .filter((f) => f.endsWith('.xml'))
  .sort()) {
  const suite = file.replace(/\.xml$/, '').split('.')[0];
  const xml = readFileSync(join(dir, file), 'utf8');
  const cases = xml.match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) ?? [];
  for (const c of cases) {
    const head = c.slice(0, c.indexOf('>') + 1);
    const selfClosing = head.endsWith('/>');
    const body = selfClosing ? '' : c;
    if (/<(failure|error)\b/.test(body)) {
      failed++;
      failedBySuite.set(suite, (failedBySuite.get(suite) ?? 0) + 1);
    } else if (/<skipped\b/.test(body) || /\bresult="skipped"/.test(head)) {
      skipped++;
    } else {
      passed++;
    }
  }
}
for (const suite of exitedNonZero) {
  if (!failedBySuite.get(suite)) {
    console.error(`suite ${suite} exited with an error and reported no failing test`);
    failed++;
  }
}
console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
process.exit(failed > 0 ? 1 : 0);
