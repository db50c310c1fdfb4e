import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { HashRouter } from 'react-router-dom';
import { projectManager, SESSION_KEYS, sessionKeys, StartScreen, startupRequest } from '../project';
import { alertAsync, confirmAsync, loadToasts, onToastsWanted } from '../host';
import { ErrorBoundary } from './ErrorBoundary';
import { integrations } from './integrations';
import { Layout } from './Layout';
import { PageSpinner } from './PageSpinner';
import { afterPageShown } from '../store';
import { RescueScreen } from './RescueScreen';
import { whenPageSettles } from './settle';
import { AppRoutes } from './routes';
import { useProjectManager } from './useProject';
import { VersionChecker } from './VersionChecker';

const Toaster = lazy(() => loadToasts().then(({ Toaster }) => ({ default: Toaster })));

/**
 * The toaster, mounted once a toast is wanted or the first screen has settled: the library
 * stays out of the start, and a toast asked for earlier is shown when it mounts.
 */
function LaterToaster({ settled }: { settled: boolean }) {
  const [wanted, setWanted] = useState(false);
  useEffect(() => onToastsWanted(() => setWanted(true)), []);
  useEffect(() => (settled ? whenPageSettles(() => void loadToasts()) : undefined), [settled]);
  if (!wanted) return null;
  return (
    <Suspense fallback={null}>
      <Toaster position="bottom-right" theme="light" visibleToasts={3} duration={4000} />
    </Suspense>
  );
}

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * A reset ends on the bare root: a hash kept from the reset address (say `#/rescue`) would
 * open the rescue screen on the next reload although nothing failed.
 */
const ADDRESS_AFTER_RESET = '/';

function takeForceShowStart(): boolean {
  if (sessionKeys.get(SESSION_KEYS.forceShowStart) !== '1') return false;
  sessionKeys.remove(SESSION_KEYS.forceShowStart);
  return true;
}

/** The application root: rescue screen, start screen or the routed pages. */
export function App() {
  const pm = useProjectManager();
  const [ready, setReady] = useState(false);
  const [error, setError] = useState<Error | null>(null);
  const [request] = useState(() => startupRequest(window.location));
  const rescue = request === 'rescue';
  const [loading, setLoading] = useState(!rescue);
  const started = useRef(false);

  useEffect(() => {
    // Once per mount, also under StrictMode's second effect run; the rescue screen needs no start.
    if (started.current || request === 'rescue') return;
    started.current = true;
    if (request === 'reset') {
      console.warn('RESET REQUESTED. Clearing project state...');
      void projectManager.closeProject().finally(() => {
        setReady(false);
        window.history.replaceState(null, '', ADDRESS_AFTER_RESET);
        setLoading(false);
      });
      return;
    }
    void (async () => {
      try {
        await projectManager.initialize();
        (window as { projectManager?: unknown }).projectManager = projectManager;
        if (takeForceShowStart()) setReady(false);
        else setReady(projectManager.isProjectLoaded());
      } catch (err) {
        console.error('Initialization failed', err);
        setReady(false);
      } finally {
        setLoading(false);
      }
    })();
  }, [request]);

  // The channel sync starts once the open project's first page is shown and the page has
  // settled: its first pass reads and writes every apartment, and the page comes first.
  const pendingStart = useRef<(() => void) | null>(null);
  const onPageShown = useCallback(() => {
    pendingStart.current?.();
    pendingStart.current = whenPageSettles(() => {
      pendingStart.current = null;
      const scheduler = integrations.syncScheduler;
      if (!scheduler) return;
      try {
        scheduler.start();
      } catch (err) {
        console.error('Error setting up syncScheduler during boot:', err);
      }
    });
  }, []);
  useEffect(() => {
    if (ready) return;
    pendingStart.current?.();
    pendingStart.current = null;
    try {
      integrations.syncScheduler?.stop();
    } catch (err) {
      console.error('Error setting up syncScheduler during boot:', err);
    }
  }, [ready]);
  useEffect(() => () => pendingStart.current?.(), []);
  // A pass records each feed's sync on its connection: saved when the pass ends, not left on
  // the badge as unsaved changes nobody made.
  // The save waits for a page being shown: its file image is one long step.
  useEffect(
    () =>
      integrations.syncScheduler?.onPassEnd(
        () => void afterPageShown().then(() => projectManager.saveInBackground()),
      ),
    [],
  );

  const onSave = useCallback(async () => {
    try {
      await projectManager.saveProject();
      await alertAsync('Proyecto guardado correctamente.');
    } catch (err) {
      await alertAsync('Error al guardar: ' + message(err));
    }
  }, []);

  const onClose = useCallback(async () => {
    if (
      projectManager.getCurrentMode() !== 'demo' &&
      !(await confirmAsync('¿Deseas cerrar el proyecto actual? Asegúrate de haber guardado tus cambios.'))
    ) {
      return;
    }
    setReady(false);
    try {
      // false: its changes could not be saved and the user kept it open
      if (!(await projectManager.closeProject())) setReady(true);
    } catch (err) {
      console.error('Soft error closing project background task:', err);
    }
  }, []);

  if (rescue || error) {
    return <RescueScreen error={error} />;
  }

  return (
    <ErrorBoundary onError={setError}>
      <HashRouter>
        <LaterToaster settled={!loading} />
        <VersionChecker />
        <Layout
          onSave={() => void onSave()}
          onClose={() => void onClose()}
          loading={loading}
          projectOpen={ready && pm.isProjectLoaded()}
        >
          {loading ? (
            <PageSpinner />
          ) : ready && pm.isProjectLoaded() ? (
            <AppRoutes store={pm.getStore()} onSave={() => void onSave()} onShown={onPageShown} />
          ) : (
            <StartScreen onOpen={() => setReady(true)} />
          )}
        </Layout>
      </HashRouter>
    </ErrorBoundary>
  );
}
