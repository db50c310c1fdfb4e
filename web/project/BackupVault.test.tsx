// @vitest-environment jsdom
// The backup vault of a workspace over the real host commands (varnelo-cmd).
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import { MemoryRouter } from 'react-router-dom';
import { describe, expect, it, vi } from 'vitest';
import { pagePerTest } from './dom-page.test-support';
import { cliHost } from './host-cli.test-support';

const toast = vi.hoisted(() => Object.assign(vi.fn(), { error: vi.fn(), success: vi.fn() }));
vi.mock('sonner', () => ({ toast }));
vi.stubGlobal('indexedDB', new IDBFactory());
Object.defineProperty(globalThis, '__VARNELO_IPC__', { value: cliHost() });
const { BackupVault } = await import('./BackupVault');
const { projectManager, workspaceHome, workspaceManager } = await import('./index');

const page = pagePerTest(() => projectManager.closeProject());

describe('backup vault in a workspace', () => {
  it("a local backup holds the open project's unsaved changes", async () => {
    const folder = join(mkdtempSync(join(tmpdir(), 'vn-vault-')), 'Trabajo');
    mkdirSync(folder);
    await workspaceManager.setupWorkspace(folder);
    await workspaceHome.open(projectManager, folder);
    const store = projectManager.getStore();
    await store.saveSettings({ ...(await store.getSettings()), business_name: 'Casa Nueva' });

    page.root.render(
      <MemoryRouter>
        <BackupVault />
      </MemoryRouter>,
    );
    (await vi.waitFor(() => page.button('Crear Backup Local'))).click();
    await vi.waitFor(() => expect(page.host.textContent).toContain('Backup local creado'), {
      // a hang guard: the backup runs the real host commands, slow on a loaded machine
      timeout: 200_000,
    });

    const [made] = await workspaceManager.listBackups();
    const bytes = await workspaceManager.restoreBackup(made!);
    await workspaceHome.load(projectManager, bytes);
    expect((await projectManager.getStore().getSettings()).business_name).toBe('Casa Nueva');
  });
});
