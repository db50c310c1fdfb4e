import initSqlJs from 'sql.js';
import { registerAccountingStore } from './accounting';
import { registerChannelStore } from './channels';
import { registerCommsStore } from './comms';
import { registerGuestsStore } from './guests';
import { registerHousekeepingStore } from './housekeeping';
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
