// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ProjectManager } from './ProjectManager';

afterEach(() => vi.useRealTimers());

describe('the running linked-file write', () => {
  it('is timed from its own start, kept while it runs, and cleared when it ends or is reset', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(100_000);
    const pm = new ProjectManager({ isDesktop: () => false });
    expect(pm.fileSaveStartedAt).toBeNull();
    pm.fileSavingChanged(true);
    vi.setSystemTime(105_000);
    pm.fileSavingChanged(true);
    expect(pm.fileSaveStartedAt).toBe(100_000);
    pm.fileSavingChanged(false);
    expect(pm.fileSaveStartedAt).toBeNull();
    pm.fileSavingChanged(true);
    expect(pm.fileSaveStartedAt).toBe(105_000);
    pm.forceResetSavingState();
    expect([pm.isSavingToFile, pm.fileSaveStartedAt]).toEqual([false, null]);
  });
});
