// The settings page (/settings), for now with its sync tab.
import { projectManager, syncCoordinator } from '../project';
import { SYNC_TAB_LABEL, SyncTab, SyncTabIcon } from '../settings';

export function Settings(_props: { onSave?: () => void }) {
  return (
    <section data-page="Settings" className="space-y-6 p-4 sm:p-6">
      <h1 className="text-2xl font-bold">Configuración</h1>
      <div role="tablist" className="flex gap-2 border-b border-slate-200 pb-2">
        <button
          type="button"
          role="tab"
          aria-selected
          className="rounded-lg bg-indigo-600 px-3 py-2 text-sm text-white"
        >
          <SyncTabIcon className="mr-1 inline h-4 w-4" aria-hidden />
          {SYNC_TAB_LABEL}
        </button>
      </div>
      <SyncTab store={projectManager.getStore()} sync={syncCoordinator} />
    </section>
  );
}
