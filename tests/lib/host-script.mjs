// A page script as the desktop test host takes it, and the report the host prints for it.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

/**
 * Writes the script `source` (saved as `name`, its @NAME@ places filled from `vars` as JSON) and
 * the host's dialog `answers` into a new temporary folder; gives the host's arguments for them.
 */
export function scriptArgs(name, source, answers, vars = {}) {
  for (const [key, value] of Object.entries(vars))
    source = source.replaceAll(`@${key}@`, JSON.stringify(value));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnelo-script-'));
  fs.writeFileSync(path.join(dir, name), source);
  fs.writeFileSync(path.join(dir, 'answers.json'), JSON.stringify(answers));
  return ['--test-script', path.join(dir, name), '--test-answers', path.join(dir, 'answers.json')];
}

/** The report in the host's output (its VARNELO-TEST line), or null when it printed none. */
export function hostReport(stdout) {
  const line = (stdout || '').split('\n').find((l) => l.startsWith('VARNELO-TEST '));
  return line ? JSON.parse(line.slice('VARNELO-TEST '.length)) : null;
}
