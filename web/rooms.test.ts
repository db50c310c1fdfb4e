// The import rule that keeps rooms reached through their entries and floors in order.
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('..', import.meta.url));
const eslint = new ESLint({ cwd: root });

async function ruleErrors(rule: string, file: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: `${root}${file}` });
  return (result?.messages ?? []).filter((m) => m.ruleId === `varnelo/${rule}`).map((m) => m.message);
}
const roomErrors = (file: string, code: string) => ruleErrors('room-imports', file, code);

describe('room imports', () => {
  it.each([
    ['web/project/a.ts', "export * from '../shell/Layout';", /reaches inside the shell room.*'\.\.\/shell'/],
    [
      'web/project/a.ts',
      "export * from '../shell';",
      /project room \(floor 2\) must not import the shell room/,
    ],
    ['web/pricing/a.ts', "export * from '../accounting';", /must not import the accounting room/],
    [
      'web/pricing/a.ts',
      "export * from '../channels';",
      /pricing room \(floor 1\) must not import the channels room/,
    ],
    ['web/store/a.ts', "export { invoke } from '../host/bridge';", /inside the host room/],
    ['web/project/a.ts', "export * from '../store/test-helpers';", /inside the store room/],
    ['web/main.tsx', "export * from './shell/App';", /inside the shell room.*'\.\/shell'/],
    ['web/shell/a.ts', "export const page = () => import('../project/BackupVault');", /inside the project/],
    ['web/sync/a.test.ts', "vi.mock('../project/homes');", /inside the project room/],
  ])('%s: %s is refused', async (file, code, message) => {
    const errors = await roomErrors(file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(message);
  });

  it.each([
    ['web/shell/a.ts', "export * from '../project';"],
    ['web/shell/a.ts', "export * from './Layout';"],
    ['web/project/a.ts', "export * from '../store/index';"],
    ['web/channels/a.ts', "export * from '../pricing';"],
    ['web/project/a.test.ts', "export * from '../store/test-helpers';"],
    ['web/main.tsx', "export * from './shell';"],
    ['bench/a.ts', "export * from '../web/store';"],
  ])('%s: %s is allowed', async (file, code) => {
    expect(await roomErrors(file, code)).toEqual([]);
  });
});

// The build drops a module the entry reaches for nothing unless it is named as acting on import.
describe('imports made for what a module does', () => {
  it.each([
    ['web/pricing/a.ts', "import './store';", /add 'web\/pricing\/a\.ts' to scripts\/acts-on-import\.mjs/],
    ['web/store/index.ts', "import './migrations';", /add 'web\/store\/migrations\.ts' to/],
  ])('%s: %s is refused', async (file, code, message) => {
    const errors = await ruleErrors('acts-on-import', file, code);
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(message);
  });

  it.each([
    ['web/store/index.ts', "import './settings';"],
    ['web/shell/index.ts', "import './styles.css';"],
    ['web/pricing/a.ts', "import { x } from './store';"],
    ['web/pricing/a.test.ts', "import './store';"],
  ])('%s: %s is allowed', async (file, code) => {
    expect(await ruleErrors('acts-on-import', file, code)).toEqual([]);
  });
});
