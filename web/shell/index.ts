// The app's frame: start-up guards, the layout with its pages, the error boundary and rescue,
// and the slots other subsystems fill in from the app entry.
import './styles.css';
export { App } from './App';
export {
  ensureRandomUUID,
  installLoggingErrorHandlers,
  markAppMounted,
  registerServiceWorkerHook,
  renderFatalRenderCard,
  renderMissingRoot,
} from './boot';
export { ErrorBoundary } from './ErrorBoundary';
export { integrations, type SyncCoordinatorPort, type SyncSchedulerPort } from './integrations';
export { networkStatus } from './services';
export { preloadPageAt } from './routes';
