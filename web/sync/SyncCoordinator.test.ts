import { describe, expect, it } from 'vitest';
import { openStore } from '../store/test-helpers';
import { NO_PROJECT, NOT_AVAILABLE, NOT_CONFIGURED, SyncCoordinator } from './SyncCoordinator';

describe('sync coordinator', () => {
  it('answers "not configured" without announcing, and runs the transport once configured', async () => {
    const store = await openStore();
    const seen: boolean[] = [];
    const sync = new SyncCoordinator(() => store);
    const off = sync.subscribe((a) => seen.push(a));
    expect(await sync.syncUp()).toEqual({ success: false, error: NOT_CONFIGURED });
    await store.executeWithParams(
      "UPDATE user_settings SET webdav_sync_enabled = 1, webdav_url = 'https://dav.test'",
    );
    expect(await sync.syncDown()).toEqual({ success: false, error: NOT_AVAILABLE });
    expect(seen).toEqual([true, false]);
    off();
    await sync.syncUp();
    expect(seen).toHaveLength(2);
  });

  it('answers without reading a store that holds no database', async () => {
    const store = await openStore();
    await store.close();
    expect(await new SyncCoordinator(() => store).syncUp()).toEqual({ success: false, error: NO_PROJECT });
  });
});
