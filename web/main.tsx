// The core module: run by the boot page after its error overlay is in place.
import './shell/styles.css';
import { ensureRandomUUID, installLoggingErrorHandlers, markAppMounted, registerServiceWorkerHook, renderFatalRenderCard, renderMissingRoot } from './shell/boot';

ensureRandomUUID();
installLoggingErrorHandlers();

import { StrictMode, useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import './store/families';
import { projectManager, projectPersistence } from './project';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import { networkStatus } from './shell/services';

// The singletons live as long as the page (constructed by their modules).
void [projectPersistence, projectManager, networkStatus];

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
