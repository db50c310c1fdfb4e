import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, expect, it } from 'vitest';

// Every call runs the real host command in a process of its own.
import { SQLiteStore } from '../store';
import { memoryKeys, type KeyStore } from './browser-keys';
import { cliHost, type RecordingHost } from './host-cli.test-support';
import { ProjectFolderManager, type FolderProjectLoad } from './project-folder';

let host: RecordingHost;
let keys: KeyStore;
let loads: FolderProjectLoad[];
let folders: ProjectFolderManager;
let root: string;

beforeEach(() => {
  host = cliHost();
  keys = memoryKeys();
  loads = [];
  folders = new ProjectFolderManager({ host, keys, load: async (p) => void loads.push(p) });
  root = mkdtempSync(join(tmpdir(), 'vn-pf-'));
});

describe('project folders over the real host commands', () => {
  it('creates a folder whose default property bears the project name, and opens it', async () => {
    const path = join(root, 'casa');
    const opened = await folders.createProject(path, { name: 'Casa Sol' });
    expect(opened).toMatchObject({ rootPath: path, name: 'Casa Sol' });
    const descriptor = JSON.parse(readFileSync(join(path, 'project.json'), 'utf8'));
    expect(Object.keys(descriptor)).toEqual([
      'schema',
      'id',
      'name',
      'createdAt',
      'updatedAt',
      'appVersion',
      'dbFile',
    ]);
    expect(loads[0]!.projectId).toBe(descriptor.id);
    const store = new SQLiteStore();
    await store.load(loads[0]!.bytes, { projectId: descriptor.id });
    expect(await store.query('SELECT name FROM properties')).toEqual([{ name: 'Casa Sol' }]);
    expect(keys.get('vn_last_project_path')).toBe(path);
    expect(folders.getLastOpenedProjectPath()).toBe(path);
    expect(await folders.validateProject(path)).toEqual({ ok: true });
  });

  it('creating over a folder that holds db.sqlite fails and changes nothing', async () => {
    writeFileSync(join(root, 'db.sqlite'), 'keep me');
    await expect(folders.createProject(root, { name: 'X' })).rejects.toThrow();
    expect(readFileSync(join(root, 'db.sqlite'), 'utf8')).toBe('keep me');
    expect(existsSync(join(root, 'project.json'))).toBe(false);
    expect(loads).toEqual([]);
  });

  it.each([
    ['no id', { name: 'Sin id', schema: 1 }],
    ['an id of blanks', { name: 'Blancos', id: '   ' }],
  ])('a descriptor with %s gets a UUID written back before the project opens', async (_label, descriptor) => {
    const path = join(root, 'p');
    await folders.createProject(path, { name: 'tmp' });
    const db = readFileSync(join(path, 'db.sqlite'));
    writeFileSync(join(path, 'project.json'), JSON.stringify(descriptor));
    host.calls.length = 0;
    loads = [];
    const opened = await folders.openProject(path);
    const written = JSON.parse(readFileSync(join(path, 'project.json'), 'utf8'));
    expect(written.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(written.name).toBe(descriptor.name);
    expect(loads[0]!.projectId).toBe(written.id);
    expect(opened.name).toBe(descriptor.name);
    expect(readFileSync(join(path, 'db.sqlite')).equals(db)).toBe(true);
    expect(host.calls).toEqual(['open_project_folder', 'write_project_folder']);

    host.calls.length = 0;
    await folders.openProject(path);
    expect(host.calls).toEqual(['open_project_folder']);
  });

  it('an invalid folder is reported, not remembered, and opens nothing', async () => {
    const result = await folders.validateProject(root);
    expect(result.ok).toBe(false);
    await expect(folders.openProject(root)).rejects.toThrow();
    expect(folders.getLastOpenedProjectPath()).toBeNull();
    expect(loads).toEqual([]);
  });

  it('waits for the download after an open before giving the project', async () => {
    const path = join(root, 'w');
    let downloaded = false;
    const withSync = new ProjectFolderManager({
      host,
      keys,
      load: async () => {},
      syncDown: () => new Promise((r) => setTimeout(() => r((downloaded = true)), 30)),
    });
    await withSync.createProject(path, { name: 'W' });
    expect(downloaded).toBe(true);
  });
});
