import { useState, type FormEvent } from 'react';
import { alertAsync } from '../host';
import type { Apartment, Property } from '../pricing';
import { PRIORITIES, STATUSES } from './labels';
import type { MaintenanceIssue } from './records';
import { Dialog, DialogHeader, fieldClass, labelClass, saveFailed } from './ui';

export interface MaintenanceIssueModalProps {
  issue: MaintenanceIssue;
  /** Saves the completed issue; when it fails the form stays open as it is. */
  onSave: (issue: MaintenanceIssue) => Promise<void> | void;
  onClose: () => void;
  isNew?: boolean;
  allProperties?: readonly Property[];
  allApartments?: readonly Apartment[];
}

const NO_PROPERTIES: readonly Property[] = [];
const NO_APARTMENTS: readonly Apartment[] = [];

/** Creates, edits, resolves and reopens one maintenance issue. */
export function MaintenanceIssueModal({
  issue,
  onSave,
  onClose,
  isNew = false,
  allProperties = NO_PROPERTIES,
  allApartments = NO_APARTMENTS,
}: MaintenanceIssueModalProps) {
  const [title, setTitle] = useState(issue.title ?? '');
  const [description, setDescription] = useState(issue.description ?? '');
  const [priority, setPriority] = useState<string>(issue.priority || 'MEDIUM');
  const [status, setStatus] = useState<string>(issue.status || 'OPEN');
  const [assignee, setAssignee] = useState(issue.assigned_to ?? '');
  const [propertyId, setPropertyId] = useState(
    () => allApartments.find((a) => a.id === issue.apartment_id)?.property_id ?? '',
  );
  const [apartmentId, setApartmentId] = useState(issue.apartment_id ?? '');
  const [resolutionNotes, setResolutionNotes] = useState(issue.resolution_notes ?? '');
  const [signature, setSignature] = useState(issue.signature_name ?? '');
  const [saving, setSaving] = useState(false);

  // A stored resolved issue keeps what was reported and how it was closed; it can be moved
  // and reopened.
  const wasResolved = issue.status === 'RESOLVED';
  const notesLocked = wasResolved && !isNew;
  const signatureLocked = !!issue.signature_name;
  const showResolution = status === 'RESOLVED' || wasResolved;
  const apartments = allApartments.filter((a) => a.property_id === propertyId);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    if (!title.trim()) return alertAsync('El título es obligatorio');
    if (!apartmentId) return alertAsync('Debes seleccionar un apartamento para la incidencia');
    const resolved = status === 'RESOLVED';
    if (resolved && !signature.trim())
      return alertAsync('Para resolver la incidencia, debes firmar con tu nombre.');
    const now = Date.now();
    setSaving(true);
    try {
      await onSave({
        ...issue,
        title,
        description,
        priority,
        status,
        apartment_id: apartmentId,
        assigned_to: assignee,
        resolution_notes: resolved ? resolutionNotes : issue.resolution_notes,
        signature_name: resolved ? signature : issue.signature_name,
        resolved_at: resolved && !issue.resolved_at ? now : issue.resolved_at,
        created_at: issue.created_at || now,
        updated_at: now,
      });
    } catch (err) {
      saveFailed(err);
    } finally {
      setSaving(false);
    }
  };

  const heading = isNew ? 'Nueva Incidencia' : 'Detalle Incidencia';
  return (
    <Dialog label={heading} layer="z-[60]" onClose={onClose}>
      <form className="flex min-h-0 flex-1 flex-col" onSubmit={(e) => void submit(e)} noValidate>
        <DialogHeader title={heading} onClose={onClose} tint={isNew ? 'bg-red-50' : ''} />

        <div className="flex-1 space-y-4 overflow-y-auto px-5 py-4">
          <div className="grid grid-cols-2 gap-3 rounded-xl bg-slate-50 p-3">
            <label className="block">
              <span className={labelClass}>Propiedad</span>
              <select
                className={fieldClass}
                value={propertyId}
                onChange={(e) => {
                  setPropertyId(e.target.value);
                  setApartmentId('');
                }}
              >
                <option value="">Seleccionar Propiedad...</option>
                {allProperties.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
            <label className="block">
              <span className={labelClass}>Apartamento</span>
              <select
                className={fieldClass}
                value={apartmentId}
                disabled={!propertyId}
                onChange={(e) => setApartmentId(e.target.value)}
              >
                <option value="">
                  {propertyId ? 'Seleccionar Apartamento...' : 'Elige Propiedad primero'}
                </option>
                {apartments.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.name}
                  </option>
                ))}
              </select>
            </label>
          </div>

          <label className="block">
            <span className={labelClass}>Título</span>
            <input
              type="text"
              className={fieldClass}
              placeholder="Ej: Bombilla fundida en baño"
              value={title}
              readOnly={wasResolved}
              onChange={(e) => setTitle(e.target.value)}
            />
          </label>

          <div className="grid grid-cols-2 gap-3">
            <label className="block">
              <span className={labelClass}>Prioridad</span>
              <select
                className={fieldClass}
                value={priority}
                disabled={wasResolved}
                onChange={(e) => setPriority(e.target.value)}
              >
                {PRIORITIES.map(([code, label]) => (
                  <option key={code} value={code}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label className="block">
              <span className={labelClass}>Estado</span>
              {isNew ? (
                <span className="block rounded-lg bg-slate-100 px-3 py-2 text-sm text-slate-600">
                  Abierta (Automático)
                </span>
              ) : (
                <select className={fieldClass} value={status} onChange={(e) => setStatus(e.target.value)}>
                  {STATUSES.map(([code, label]) => (
                    <option key={code} value={code}>
                      {label}
                    </option>
                  ))}
                </select>
              )}
            </label>
          </div>

          <label className="block">
            <span className={labelClass}>Descripción Detallada</span>
            <textarea
              rows={3}
              className={fieldClass}
              placeholder="Describe el problema..."
              value={description}
              readOnly={wasResolved}
              onChange={(e) => setDescription(e.target.value)}
            />
          </label>

          <label className="block">
            <span className={labelClass}>Asignado a</span>
            <input
              type="text"
              className={fieldClass}
              placeholder="Nombre del técnico (opcional)"
              value={assignee}
              readOnly={wasResolved}
              onChange={(e) => setAssignee(e.target.value)}
            />
          </label>

          {showResolution && (
            <section className="space-y-3 rounded-xl border border-green-200 bg-green-50 p-4">
              <h3 className="font-bold text-green-800">Resolución</h3>
              <label className="block">
                <span className={labelClass}>Notas de Resolución</span>
                <textarea
                  rows={2}
                  className={fieldClass}
                  placeholder="Qué se ha hecho para arreglarlo..."
                  value={resolutionNotes}
                  readOnly={notesLocked}
                  onChange={(e) => setResolutionNotes(e.target.value)}
                />
              </label>
              <label className="block">
                <span className={labelClass}>Firma (Obligatoria)</span>
                <input
                  type="text"
                  className={fieldClass}
                  placeholder="Tu nombre"
                  value={signature}
                  readOnly={signatureLocked}
                  onChange={(e) => setSignature(e.target.value)}
                />
              </label>
            </section>
          )}
        </div>

        <div className="flex justify-end gap-2 border-t border-slate-200 px-5 py-4">
          <button
            type="button"
            className="rounded-lg bg-slate-100 px-4 py-2 text-sm font-bold text-slate-700 hover:bg-slate-200"
            onClick={onClose}
          >
            Cancelar
          </button>
          <button
            type="submit"
            disabled={saving}
            className="rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold text-white hover:bg-indigo-500 disabled:opacity-50"
          >
            {isNew ? 'Crear Incidencia' : 'Guardar Cambios'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
