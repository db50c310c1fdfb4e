import { Copy, Pencil, Plus, Save, Trash2, X } from 'lucide-react';
import { ModalDialog } from '../dialog';
import { EmailTemplateEditor } from './EmailTemplateEditor';
import { EmailTemplatePreview, type MediaSource, type PreviewMode } from './EmailTemplatePreview';
import type { MarketingMediaAsset } from './ports';
import { Overlay } from './ui';
import { completeTemplateSpec, newTemplateSpec, type MarketingEmailTemplate } from './template-spec';

/** A record the editor can open: new, with the new-template design, and stored nowhere yet. */
export function newTemplateRecord(now: number = Date.now()): MarketingEmailTemplate {
  return {
    id: crypto.randomUUID(),
    name: 'Nueva Plantilla',
    template_spec_json: JSON.stringify(newTemplateSpec()),
    created_at: now,
    updated_at: now,
  };
}

export function TemplatesTab({
  templates,
  onNew,
  onEdit,
  onDuplicate,
  onDelete,
}: {
  templates: readonly MarketingEmailTemplate[];
  onNew: () => void;
  onEdit: (template: MarketingEmailTemplate) => void;
  onDuplicate: (template: MarketingEmailTemplate) => void;
  onDelete: (template: MarketingEmailTemplate) => void;
}) {
  const action = (label: string, Icon: typeof Pencil, run: () => void, tone = 'text-slate-600') => (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={run}
      className={`rounded-lg bg-white p-2 shadow hover:bg-slate-50 ${tone}`}
    >
      <Icon className="h-4 w-4" aria-hidden />
    </button>
  );
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="text-xl font-bold text-slate-900">Plantillas de Email</h2>
        <button
          type="button"
          onClick={onNew}
          className="flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700"
        >
          <Plus className="h-4 w-4" aria-hidden />
          Nueva Plantilla
        </button>
      </div>
      {templates.length === 0 ? (
        <p className="rounded-xl border border-dashed border-slate-300 p-8 text-center text-slate-500">
          No hay plantillas creadas. Diseña la primera para tus campañas.
        </p>
      ) : (
        <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {templates.map((t) => (
            <div
              key={t.id}
              data-template-card={t.id}
              className="group relative rounded-xl border border-slate-200 bg-white p-4 shadow-sm"
            >
              <h3 className="truncate pr-2 font-bold text-slate-900">{t.name}</h3>
              <p className="text-xs text-slate-500">
                Actualizada: {new Date(t.updated_at).toLocaleDateString()}
              </p>
              <div className="absolute right-2 top-2 flex gap-1 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100">
                {action('Editar', Pencil, () => onEdit(t))}
                {action('Duplicar', Copy, () => onDuplicate(t))}
                {action('Borrar', Trash2, () => onDelete(t), 'text-rose-600')}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/** The editor window over the whole page: the form on the left, the live preview on the right. */
export function TemplateEditorWindow({
  template,
  onChange,
  onSave,
  onClose,
  mediaAssets,
  mediaSrc,
  viewMode,
  onViewModeChange,
}: {
  template: MarketingEmailTemplate;
  onChange: (template: MarketingEmailTemplate) => void;
  onSave: () => void;
  onClose: () => void;
  mediaAssets: readonly MarketingMediaAsset[];
  mediaSrc?: MediaSource;
  viewMode: PreviewMode;
  onViewModeChange: (mode: PreviewMode) => void;
}) {
  // The record's text is the one copy of the design: both halves read it anew.
  const spec = completeTemplateSpec(template.template_spec_json);
  return (
    <Overlay>
      <ModalDialog
        label="Editor de plantilla"
        onClose={onClose}
        className="fixed inset-0 z-50 flex flex-col bg-white"
      >
        <div className="flex flex-wrap items-center justify-between gap-3 border-b border-slate-200 p-3">
          <div className="min-w-0 flex-1">
            <h2 className="truncate text-lg font-bold text-slate-900">{template.name}</h2>
            <input
              aria-label="Nombre de la plantilla"
              placeholder="Nombre de la plantilla"
              value={template.name}
              onChange={(e) => onChange({ ...template, name: e.target.value })}
              className="mt-1 w-full max-w-sm rounded border border-slate-300 px-2 py-1 text-sm"
            />
          </div>
          <div className="flex items-center gap-2">
            <button
              type="button"
              onClick={onSave}
              className="flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-700"
            >
              <Save className="h-4 w-4" aria-hidden />
              Guardar Cambios
            </button>
            <button
              type="button"
              aria-label="Cerrar editor"
              title="Cerrar editor"
              onClick={onClose}
              className="rounded-full p-2 text-slate-500 hover:bg-slate-100"
            >
              <X className="h-5 w-5" aria-hidden />
            </button>
          </div>
        </div>
        <div className="flex min-h-0 flex-1 flex-col md:flex-row">
          <div className="min-h-0 border-b border-slate-200 md:w-1/2 md:border-b-0 md:border-r">
            <EmailTemplateEditor
              spec={spec}
              mediaAssets={mediaAssets}
              mediaSrc={mediaSrc}
              onChange={(next) =>
                onChange({ ...template, template_spec_json: JSON.stringify(next), updated_at: Date.now() })
              }
            />
          </div>
          <div className="min-h-0 flex-1 md:w-1/2">
            <EmailTemplatePreview
              spec={spec}
              mediaAssets={mediaAssets}
              mediaSrc={mediaSrc}
              viewMode={viewMode}
              onViewModeChange={onViewModeChange}
            />
          </div>
        </div>
      </ModalDialog>
    </Overlay>
  );
}
