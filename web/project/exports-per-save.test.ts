// @vitest-environment jsdom
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SQLiteStore } from '../store';
import { ProjectManager } from './ProjectManager';
import { ProjectPersistence } from './ProjectPersistence';
import { homeOpeners } from './test-helpers';

let pm: ProjectManager;
let library: ProjectPersistence;

beforeEach(() => {
  localStorage.clear();
  library = new ProjectPersistence(new IDBFactory());
  pm = new ProjectManager({ persistence: library, autoSaveMs: 3_600_000, isDesktop: () => true });
});
afterEach(() => vi.restoreAllMocks());

/** Database exports and library writes of one save of the open project, after a change. */
async function countOneSave(): Promise<{ exports: number; libraryWrites: number }> {
  await pm.getStore().executeWithParams("UPDATE properties SET name = 'Editada'");
  const exports = vi.spyOn(SQLiteStore.prototype, 'export');
  const libraryWrites = vi.spyOn(library, 'saveProject');
  await pm.saveProject();
  return { exports: exports.mock.calls.length, libraryWrites: libraryWrites.mock.calls.length };
}

describe('a save exports the database once', () => {
  it.each(homeOpeners)('%s', async (_home, open) => {
    await open(pm);
    const counts = await countOneSave();
    expect(counts).toEqual({ exports: 1, libraryWrites: 1 });
  });
});
