// The open project's save control: the "GUARDAR CAMBIOS" button, and beside it the save badge
// where the frame's sidebar is covered (the site builder's full-window layer).
import { Save } from 'lucide-react';
import { SaveBadge, type ProjectManager } from '../project';

const WIDE =
  'flex w-full items-center justify-center gap-2 rounded-xl bg-indigo-600 py-2.5 text-xs font-black tracking-wide text-white shadow-md shadow-indigo-600/30 hover:bg-indigo-500';
const INLINE =
  'inline-flex items-center gap-1.5 rounded-lg bg-indigo-600 px-3 py-1.5 text-xs font-black tracking-wide text-white hover:bg-indigo-500';

export function SaveButton({ onSave, inline = false }: { onSave: () => void; inline?: boolean }) {
  return (
    <button type="button" onClick={onSave} className={inline ? INLINE : WIDE}>
      <Save className="h-4 w-4" /> GUARDAR CAMBIOS
    </button>
  );
}

/** The badge and the button in one row, for a toolbar. */
export function SaveControl({ pm, onSave }: { pm: ProjectManager; onSave: () => void }) {
  return (
    <div className="flex items-center gap-2" data-save-control="">
      <SaveBadge pm={pm} />
      <SaveButton onSave={onSave} inline />
    </div>
  );
}
