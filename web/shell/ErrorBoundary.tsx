import { AlertTriangle, House, RefreshCw } from 'lucide-react';
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { STARTUP_KEYS } from '../project';
import { forgetStoredKeys, reportStrayError } from './boot';

interface Props {
  children?: ReactNode;
  onError?: (error: Error) => void;
}

interface State {
  hasError: boolean;
  error: Error | null;
}

function asError(value: unknown, fallback: string): Error {
  if (value instanceof Error) return value;
  if (value === undefined || value === null || value === '') return new Error(fallback);
  return new Error(String(value));
}

/**
 * Clears the boot state and reloads. The remembered desktop workspace is kept, so it opens
 * again after the reload. Each step runs on its own.
 */
export async function recover(win: Window = window): Promise<void> {
  try {
    console.warn('[Recover] Resetting boot state and reloading...');
    forgetStoredKeys(win.localStorage, [...STARTUP_KEYS.library, ...STARTUP_KEYS.folder]);
  } catch (err) {
    console.warn('[Recover] localStorage reset failed', err);
  }
  try {
    if ('serviceWorker' in win.navigator) {
      const registrations = await win.navigator.serviceWorker.getRegistrations();
      await Promise.all(registrations.map((r) => r.unregister().catch(() => false)));
    }
  } catch (err) {
    console.warn('[Recover] serviceWorker cleanup failed', err);
  }
  try {
    if ('caches' in win) {
      const names = await win.caches.keys();
      await Promise.all(names.map((n) => win.caches.delete(n).catch(() => false)));
    }
  } catch (err) {
    console.warn('[Recover] caches cleanup failed', err);
  }
  win.location.reload();
}

/**
 * Catches render errors of its children and shows the error card (and tells `onError`).
 * Errors outside rendering (a failed save, a failed fetch) are logged and shown as a toast;
 * the children stay on screen.
 */
export class ErrorBoundary extends Component<Props, State> {
  override state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { hasError: true, error: asError(error, 'Error desconocido') };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const err = asError(error, 'Error desconocido');
    try {
      console.groupCollapsed('[ErrorBoundary]');
      console.error(err);
      console.error('componentStack:', info.componentStack);
      console.groupEnd();
    } catch {
      console.error('[ErrorBoundary] Uncaught error:', err, info.componentStack);
    }
    this.props.onError?.(err);
  }

  override componentDidMount(): void {
    window.addEventListener('error', this.handleWindowError);
    window.addEventListener('unhandledrejection', this.handleUnhandledRejection);
  }

  override componentWillUnmount(): void {
    window.removeEventListener('error', this.handleWindowError);
    window.removeEventListener('unhandledrejection', this.handleUnhandledRejection);
  }

  private stray(event: Event, error: Error, tag: string): void {
    if (this.state.hasError) return;
    if (error.message.toLowerCase().includes('dialog.message not allowed')) {
      console.warn('[dialog.message blocked]', error);
      event.preventDefault();
      try {
        window.alert('Ha ocurrido un error. Revisa logs.');
      } catch {
        // no dialog either
      }
      return;
    }
    console.error(tag, error);
    reportStrayError(event, error);
  }

  handleWindowError = (event: ErrorEvent): void => {
    const error =
      event.error instanceof Error ? event.error : new Error(event.message || 'Unhandled window error');
    this.stray(event, error, '[ErrorBoundary] window.error');
  };

  handleUnhandledRejection = (event: PromiseRejectionEvent): void => {
    this.stray(
      event,
      asError(event.reason, 'Unhandled promise rejection'),
      '[ErrorBoundary] unhandledrejection',
    );
  };

  override render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return <ErrorCard error={this.state.error} />;
  }
}

function ErrorCard({ error }: { error: Error | null }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-slate-50 p-6">
      <div className="w-full max-w-lg rounded-3xl bg-white p-8 shadow-xl">
        <div className="mb-4 flex h-12 w-12 items-center justify-center rounded-2xl bg-rose-50">
          <AlertTriangle className="h-6 w-6 text-rose-500" />
        </div>
        <h1 className="mb-2 text-xl font-bold text-slate-900">Algo salió mal</h1>
        <p className="mb-4 text-sm text-slate-600">
          La aplicación ha encontrado un error inesperado. No te preocupes, tus datos están seguros en la base
          de datos local.
        </p>
        <pre className="mb-6 max-h-32 overflow-auto rounded-xl bg-slate-100 p-3 text-xs whitespace-pre-wrap text-slate-700">
          {error?.message || 'Error desconocido'}
        </pre>
        <div className="flex flex-wrap gap-3">
          <button
            type="button"
            className="flex items-center gap-2 rounded-xl border border-slate-200 px-4 py-2 text-sm font-semibold text-slate-700 hover:bg-slate-50"
            onClick={() => window.location.assign(window.location.pathname)}
          >
            <House className="h-4 w-4" /> Ir al Inicio
          </button>
          <button
            type="button"
            title="Limpia el estado de arranque y recarga"
            className="rounded-xl bg-slate-900 px-4 py-2 text-sm font-semibold text-white hover:bg-slate-800"
            onClick={() => void recover()}
          >
            Recuperar
          </button>
          <button
            type="button"
            className="flex items-center gap-2 rounded-xl bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-500"
            onClick={() => window.location.reload()}
          >
            <RefreshCw className="h-4 w-4" /> Recargar App
          </button>
        </div>
      </div>
    </div>
  );
}
