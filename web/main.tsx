// The core module: run by the boot page after its error overlay is in place.
import './shell/styles.css';
import {
  ensureRandomUUID,
  installLoggingErrorHandlers,
  markAppMounted,
  registerServiceWorkerHook,
  renderFatalRenderCard,
  renderMissingRoot,
} from './shell/boot';

ensureRandomUUID();
installLoggingErrorHandlers();

import { StrictMode, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { registerAccountingStore } from './accounting';
import { registerMarketingStore } from './marketing';
import { registerPricingStore } from './pricing';
import { projectManager, projectPersistence, syncCoordinator } from './project';
import { WorkspaceStartScreen } from './project/WorkspaceStartScreen';
import { integrations } from './shell/integrations';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import { networkStatus } from './shell/services';

// Every subsystem's store family, registered before any store opens (the test set-up,
// web/test-setup.ts, registers the same list).
registerAccountingStore();
registerMarketingStore();
registerPricingStore();

// The singletons live as long as the page (constructed by their modules).
void [projectPersistence, projectManager, networkStatus];
integrations.WorkspaceStartScreen = WorkspaceStartScreen;
integrations.syncCoordinator = syncCoordinator;

registerServiceWorkerHook();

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
