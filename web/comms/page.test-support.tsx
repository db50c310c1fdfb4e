// The comms page's tests: a real store behind a memory credential vault, the page shown at
// /comms in a fresh host element.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router-dom';
import { CredentialVault, memoryKeyStore, setCredentialVault, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import { Communications } from './Communications';
import { connectComms } from './ports';

/** A new store the room is connected to, credentials sealed in memory; `online` as the page sees it. */
export async function connectedStore(online: boolean): Promise<SQLiteStore> {
  setCredentialVault(new CredentialVault(memoryKeyStore()));
  const store = await openStore();
  connectComms({ store: () => store, online: () => online });
  return store;
}

/** The comms page rendered at /comms in the document's only element. */
export function renderCommsPage(): Root {
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  const root = createRoot(host);
  act(() =>
    root.render(
      <MemoryRouter initialEntries={['/comms']}>
        <Communications />
      </MemoryRouter>,
    ),
  );
  return root;
}
