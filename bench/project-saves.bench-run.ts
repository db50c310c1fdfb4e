/* Prints figures; asserts nothing about speed. */
import { IDBFactory } from 'fake-indexeddb';
import { test, vi } from 'vitest';
import { SQLiteStore } from '../web/store';
import { ProjectManager, ProjectPersistence, homeOpeners } from '../web/project/test-helpers';

const line = (text: string) => process.stdout.write(`project ${text}\n`);
const MEDIA_MB = 20;

async function addMedia(store: SQLiteStore): Promise<void> {
  const chunk = `data:application/octet-stream;base64,${'A'.repeat(64 * 1024)}`;
  for (let i = 0; i < MEDIA_MB * 16; i++)
    await store.executeWithParams('INSERT INTO media_assets (id, filename, data_base64) VALUES (?, ?, ?)', [
      `m${i}`,
      `m${i}.bin`,
      chunk,
    ]);
}

test('exports per save', async () => {
  for (const [name, open] of homeOpeners) {
    const pm = new ProjectManager({
      persistence: new ProjectPersistence(new IDBFactory()),
      autoSaveMs: 3_600_000,
      isDesktop: () => true,
      notifyError: () => undefined,
    });
    await open(pm);
    await addMedia(pm.getStore());
    const exports = vi.spyOn(SQLiteStore.prototype, 'export');
    const t = performance.now();
    await pm.saveProject();
    const ms = performance.now() - t;
    line(
      `exports per save (${name}, ${MEDIA_MB} MB): ${exports.mock.calls.length}; save ${ms.toFixed(0)} ms`,
    );
    exports.mockRestore();
    await pm.closeProject();
  }
});
