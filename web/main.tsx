// The core module: run by the boot page after its error overlay is in place.
import './engine-first';
import './open-first';
import {
  App,
  ensureRandomUUID,
  ErrorBoundary,
  installLoggingErrorHandlers,
  integrations,
  markAppMounted,
  networkStatus,
  preloadPageAt,
  registerServiceWorkerHook,
  renderFatalRenderCard,
  renderMissingRoot,
} from './shell';

import { StrictMode, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { registerAccountingStore } from './accounting';
import { checkinService, connectGuestsStore, registerGuestsStore } from './guests';
import { registerHousekeepingStore } from './housekeeping';
import { connectMarketingSite, registerMarketingStore } from './marketing';
import {
  connectChannelDates,
  connectChannelOnline,
  connectChannelProject,
  connectOnlineState,
  publicCalendarExporter,
  registerChannelStore,
} from './channels';
import { LaterICalDebugConsole, LaterSyncScheduler } from './channels-later';
import { connectComms, registerCommsStore } from './comms';
import {
  connectProjectStore,
  connectPublicCalendar,
  registerBookingPolicyStore,
  registerPricingStore,
  registerPricingStudioStore,
  registerRatePlanStore,
} from './pricing';
import {
  connectBookingsProject,
  connectProjectSave,
  dateFormatService,
  registerBookingStore,
} from './reservations';
import { connectWebsiteStore, mediaSrc, registerWebsiteStore } from './website';
import { registerStoreExchange } from './store';
import {
  browserKeys,
  KEYS,
  projectManager,
  projectPersistence,
  startupRequest,
  syncCoordinator,
} from './project';

ensureRandomUUID();
installLoggingErrorHandlers();

// Every subsystem's store family, registered before any store opens (the test set-up,
// web/test-setup.ts, registers the same list).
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

// The singletons live as long as the page (constructed by their modules).
void [projectPersistence, projectManager, networkStatus];
integrations.syncCoordinator = syncCoordinator;
integrations.ICalDebugConsole = LaterICalDebugConsole;
connectOnlineState(() => networkStatus.isOnline());
connectChannelOnline(networkStatus);
connectChannelDates(dateFormatService);
connectChannelProject({
  store: () => projectManager.getStore(),
  isProjectLoaded: () => projectManager.isProjectLoaded(),
  currentMode: () => projectManager.getCurrentMode(),
  saveProject: () => projectManager.saveProject(),
});
// The channel sync's code loads when the frame first starts it, after the first page.
const channelSync = new LaterSyncScheduler();
integrations.syncScheduler = channelSync;
projectManager.connectChannelSchedule(channelSync);
connectProjectStore(() => projectManager.getStore());
connectGuestsStore(() => projectManager.getStore());
connectWebsiteStore(() => projectManager.getStore());
connectMarketingSite({
  saveWebsite: (record) => projectManager.getStore().saveWebsite({ ...record }),
  getAllMediaAssets: () => projectManager.getStore().getAllMediaAssets(),
  mediaSrc,
});
connectPublicCalendar(publicCalendarExporter);
connectProjectSave(() => projectManager.saveProject());
connectBookingsProject({
  saveProject: () => projectManager.saveProject(),
  activePropertyId: () => projectManager.getActivePropertyId(),
  isProjectEmpty: () => projectManager.isProjectEmpty(),
  countProjectEmpty: () => projectManager.countProjectEmpty(),
  storedActiveProjectId: () => browserKeys.get(KEYS.activeProjectId),
  listProjects: () => projectPersistence.listProjects(),
});
connectComms({
  store: () => projectManager.getStore(),
  online: () => networkStatus.isOnline(),
  regenerateRequests: () => checkinService.regenerateRequests(),
  activePropertyId: () => projectManager.getActivePropertyId(),
  watchOnline: (listener) => networkStatus.subscribe(listener),
});

registerServiceWorkerHook();

// The remembered project starts opening now, beside the first render; App waits for this same open.
// Its first page loads meanwhile, so it is there when the open ends.
if (startupRequest(window.location) === 'open') {
  void projectManager.initialize().catch(() => undefined);
  if (projectManager.remembersProject()) preloadPageAt(window.location.hash);
}

function Mounted() {
  useLayoutEffect(() => markAppMounted(), []);
  return null;
}

const container = document.getElementById('root');
if (!container) {
  renderMissingRoot();
  throw new Error('Missing root element');
}
try {
  createRoot(container).render(
    <StrictMode>
      <ErrorBoundary>
        <Mounted />
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
} catch (err) {
  renderFatalRenderCard(container, err);
}
