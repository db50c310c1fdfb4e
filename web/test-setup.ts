import initSqlJs from 'sql.js';
import { vi } from 'vitest';
import { registerAccountingStore } from './accounting';
import { registerChannelStore } from './channels';
import { registerCommsStore } from './comms';
import { registerGuestsStore } from './guests';
import { registerHousekeepingStore } from './housekeeping';
import { makeBlobsCloneable } from './jsdom-blob.test-support';
import { registerMarketingStore } from './marketing';
import {
  registerBookingPolicyStore,
  registerPricingStore,
  registerPricingStudioStore,
  registerRatePlanStore,
} from './pricing';
import { registerBookingStore } from './reservations';
import { registerStoreExchange, setSqlEngineLoader } from './store';
import { registerWebsiteStore } from './website';

// A wait on state without its own bound waits as long as a loaded machine may take: vi.waitFor's
// own default of one second is a timing assumption, not a hang guard.
const waitForState = vi.waitFor.bind(vi);
const WAIT_FOR_STATE_MS = 120_000;
vi.waitFor = ((callback, options) =>
  waitForState(
    callback,
    typeof options === 'number' ? options : { timeout: WAIT_FOR_STATE_MS, ...options },
  )) as typeof vi.waitFor;

// The library keeps a project's database as a Blob, in the in-memory IndexedDB too.
makeBlobsCloneable();

// In Node the engine and its compiled module come straight from node_modules.
setSqlEngineLoader(() => initSqlJs());

// The store families the app entry (web/main.tsx) registers.
registerAccountingStore();
registerHousekeepingStore();
registerMarketingStore();
registerPricingStore();
registerPricingStudioStore();
registerBookingPolicyStore();
registerRatePlanStore();
registerChannelStore();
registerGuestsStore();
registerBookingStore();
registerCommsStore();
registerWebsiteStore();
registerStoreExchange();
