import { useMemo, useState } from 'react';
import { alertAsync, confirmAsync } from '../host';
import { formatUserDateTime } from '../store';
import { formatDay } from './dates';
import { checklistItems, storedTicks } from './checklist';
import type { CleaningTask, CleaningTemplate } from './records';
import { Dialog, DialogHeader, fieldClass, labelClass, saveFailed } from './ui';

export interface CleaningChecklistModalProps {
  task: CleaningTask;
  templates: readonly CleaningTemplate[];
  /** Saves the changed task; when it fails the checklist stays open as it is. */
  onSave: (task: CleaningTask) => Promise<void> | void;
  onClose: () => void;
  onReportIssue?: () => void;
}

const PILLS: Record<string, [string, string]> = {
  DONE: ['COMPLETADO', 'bg-green-100 text-green-800'],
  IN_PROGRESS: ['EN PROGRESO', 'bg-blue-100 text-blue-800'],
};
const PENDING_PILL: [string, string] = ['PENDIENTE', 'bg-slate-200 text-slate-700'];

/** One task's checklist: ticks, notes, progress and the signed sign-off. */
export function CleaningChecklistModal({
  task,
  templates,
  onSave,
  onClose,
  onReportIssue,
}: CleaningChecklistModalProps) {
  const [ticks, setTicks] = useState<Record<string, boolean>>(() => storedTicks(task) ?? {});
  const [notes, setNotes] = useState(task.notes ?? '');
  const [signature, setSignature] = useState(task.signature_name ?? '');
  const [saving, setSaving] = useState(false);
  const items = useMemo(() => checklistItems(templates), [templates]);

  // Another task (or the same one saved) brings its own ticks; unreadable ones leave these.
  const [shown, setShown] = useState(task);
  if (shown !== task) {
    setShown(task);
    const stored = storedTicks(task);
    if (stored) setTicks(stored);
  }

  const done = task.status === 'DONE';
  const [pillText, pillColour] = PILLS[task.status] ?? PENDING_PILL;

  const save = async (changes: Partial<CleaningTask>) => {
    setSaving(true);
    try {
      await onSave({
        ...task,
        notes,
        checklist_state_json: JSON.stringify(ticks),
        ...changes,
        updated_at: Date.now(),
      });
    } catch (err) {
      saveFailed(err);
    } finally {
      setSaving(false);
    }
  };

  const saveProgress = () => save({ status: 'IN_PROGRESS' });

  const signOff = async () => {
    if (!signature.trim()) {
      await alertAsync('Por favor, firma con tu nombre.');
      return;
    }
    if (
      items.some((item) => !ticks[item]) &&
      !(await confirmAsync('No has marcado todos los items. ¿Marcar como completado igualmente?'))
    )
      return;
    const now = Date.now();
    await save({ signature_name: signature, status: 'DONE', completed_at: now });
  };

  const title = `Limpieza: ${formatDay(task.due_date)}`;
  const button = 'rounded-lg px-4 py-2 text-sm font-bold disabled:opacity-50';
  return (
    <Dialog label={title} onClose={onClose}>
      <DialogHeader title={title} onClose={onClose} />

      <div className="flex-1 space-y-5 overflow-y-auto px-5 py-4">
        <p>
          <span className={`inline-block rounded-full px-3 py-1 text-xs font-bold ${pillColour}`}>
            {pillText}
            {task.completed_at ? ` el ${formatUserDateTime(task.completed_at)}` : ''}
          </span>
        </p>

        <section>
          <h3 className="mb-2 font-bold text-slate-800">Checklist</h3>
          <ul className="space-y-2">
            {items.map((item) => (
              <li key={item}>
                <label className="flex items-center gap-3 rounded-lg border border-slate-200 px-3 py-2 text-sm">
                  <input
                    type="checkbox"
                    className="h-4 w-4 accent-indigo-600"
                    checked={!!ticks[item]}
                    disabled={done}
                    onChange={() => setTicks((t) => ({ ...t, [item]: !t[item] }))}
                  />
                  {item}
                </label>
              </li>
            ))}
          </ul>
        </section>

        <label className="block">
          <span className={labelClass}>Notas / Incidencias</span>
          <textarea
            rows={3}
            className={fieldClass}
            placeholder="Todo correcto..."
            value={notes}
            disabled={done}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>

        {done ? (
          <p className="text-sm text-slate-700">
            Firmado por: <strong>{task.signature_name}</strong>
          </p>
        ) : (
          <label className="block">
            <span className={labelClass}>Firma (Tu nombre)</span>
            <input
              type="text"
              className={fieldClass}
              placeholder="Ej: María García"
              value={signature}
              onChange={(e) => setSignature(e.target.value)}
            />
          </label>
        )}
      </div>

      <div className="flex flex-wrap items-center justify-between gap-2 border-t border-slate-200 px-5 py-4">
        {onReportIssue ? (
          <button
            type="button"
            className={`${button} inline-flex items-center gap-1.5 bg-red-50 text-red-700 hover:bg-red-100`}
            onClick={onReportIssue}
          >
            🚨 Reportar Incidencia
          </button>
        ) : (
          <span />
        )}
        <div className="ml-auto flex gap-2">
          {done ? (
            <button
              type="button"
              className={`${button} bg-slate-100 text-slate-700 hover:bg-slate-200`}
              onClick={onClose}
            >
              Cerrar
            </button>
          ) : (
            <>
              <button
                type="button"
                className={`${button} bg-slate-100 text-slate-700 hover:bg-slate-200`}
                disabled={saving}
                onClick={() => void saveProgress()}
              >
                Guardar Progreso
              </button>
              <button
                type="button"
                className={`${button} bg-indigo-600 text-white hover:bg-indigo-500`}
                disabled={saving}
                onClick={() => void signOff()}
              >
                Marcar Preparado
              </button>
            </>
          )}
        </div>
      </div>
    </Dialog>
  );
}
