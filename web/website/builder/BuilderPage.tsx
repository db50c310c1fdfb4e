import { ModalDialog } from '../../dialog';
import {
  ArrowDown,
  ArrowLeft,
  ArrowUp,
  Check,
  Copy,
  Download,
  Eye,
  Loader2,
  Minus,
  Monitor,
  Plus,
  RefreshCw,
  Smartphone,
  Tablet,
  Trash2,
  Upload,
  X,
} from 'lucide-react';
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type MouseEvent,
  type ReactNode,
  type Ref,
} from 'react';
import { createPortal } from 'react-dom';
import { toast } from 'sonner';
import { alertAsync, copyToClipboard, progressToast } from '../../host';
import { exportSiteZip } from '../export';
import { websiteStore } from '../ports';
import { publicSiteService } from '../public-site';
import type { Website } from '../store';
import { ArrayFieldEditor } from './ArrayFieldEditor';
import { FieldInput } from './FieldInput';
import {
  TEMPLATE_LEVELS,
  freshOverrides,
  generateSiteFromProperty,
  resolveBindings,
  upgradeTemplateLevel,
  type SiteDraft,
  type SiteOverrides,
  type SiteSnapshot,
  type TemplateLevel,
} from './generator';
import { redo, setPresent, startHistory, undo, type EditorHistory } from './history';
import {
  createThemeSite,
  deviceWidth,
  effectiveStyle,
  type BlockStyle,
  type BuilderDocument,
  type Device,
  type Props,
} from './model';
import {
  addBlock,
  deleteBlock,
  duplicateBlock,
  moveBlock,
  updateBlockProp,
  updateBlockProps,
  updateBlockStyle,
  type Edit,
} from './operations';
import { filterLibrary, stylePresets } from './registry';
import { blockRegistry } from './renderers';
import {
  DRAFT_KEY,
  LIVE_KEY,
  SITE_DRAFT_KEY,
  SITE_OVERRIDES_KEY,
  parseDocument,
  parseSiteDraft,
  parseSiteOverrides,
  readKey,
  writeJson,
} from './storage';

/** What the builder needs from the rooms above it. */
export interface BuilderPorts {
  getProperties: () => Promise<readonly { id: string; name: string }[]>;
  loadPropertySnapshot: (propertyId: string) => Promise<SiteSnapshot>;
  getActivePropertyId: () => string | null;
  triggerDownload: (blob: Blob, filename: string) => void;
}

/** The document operations the page offers without a control of its own. */
export interface BuilderActions {
  /** The document becomes the theme's site, written to the draft at once. */
  loadThemeSite(theme: string): void;
  /** `loadThemeSite` with the current document's theme. */
  resetToTheme(): void;
  /** The document as indented JSON on the clipboard. */
  copyDocumentJson(): Promise<void>;
}

export const DRAG_TYPE = 'application/x-varnelo-block';
const AUTOSAVE_MS = 650;

interface Editor {
  history: EditorHistory<BuilderDocument>;
  selectedId: string | null;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const cx = (...parts: (string | false | undefined)[]) => parts.filter(Boolean).join(' ');
const isMac = () => (globalThis.navigator?.platform ?? '').toLowerCase().includes('mac');

function openingDocument(): BuilderDocument {
  return parseDocument(readKey(DRAFT_KEY)) ?? createThemeSite('Minimal');
}

// A click on a drawn link must not leave the builder: the blocks are a composition.
const keepLinks = (e: MouseEvent) => {
  if ((e.target as Element).closest?.('a')) e.preventDefault();
};

function IconButton({
  label,
  onClick,
  children,
  active,
}: {
  label: string;
  onClick: () => void;
  children: ReactNode;
  active?: boolean;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active}
      onClick={onClick}
      className={cx(
        'rounded-md p-1.5',
        active ? 'bg-neutral-900 text-white' : 'text-neutral-600 hover:bg-neutral-200',
      )}
    >
      {children}
    </button>
  );
}

/**
 * `saveControl`: the frame's save control (its badge and "GUARDAR CAMBIOS"), shown in the
 * toolbars since this layer covers the frame.
 */
export function WebsiteBuilder({
  ports,
  ref,
  saveControl,
}: {
  ports: BuilderPorts;
  ref?: Ref<BuilderActions>;
  saveControl?: ReactNode;
}) {
  const [editor, setEditor] = useState<Editor>(() => {
    const doc = openingDocument();
    return { history: startHistory(doc), selectedId: doc.blocks[0]?.id ?? null };
  });
  const editorRef = useRef(editor);
  const [saved, setSaved] = useState(true);
  const [tab, setTab] = useState<'content' | 'style' | 'responsive'>('content');
  const [device, setDevice] = useState<Device>('desktop');
  const [zoom, setZoom] = useState(1);
  const [search, setSearch] = useState('');
  const [properties, setProperties] = useState<readonly { id: string; name: string }[]>([]);
  const [chosenProperty, setChosenProperty] = useState('');
  const [linkedProperty, setLinkedProperty] = useState<string | null>(null);
  const [level, setLevel] = useState<TemplateLevel>('STANDARD');
  const [dialogOpen, setDialogOpen] = useState(false);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [siteDraft, setSiteDraft] = useState<SiteDraft | null>(() => parseSiteDraft(readKey(SITE_DRAFT_KEY)));
  const [overrides, setOverrides] = useState<SiteOverrides>(() =>
    parseSiteOverrides(readKey(SITE_OVERRIDES_KEY)),
  );
  const [sites, setSites] = useState<Website[] | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const update = useCallback((next: Editor) => {
    editorRef.current = next;
    setEditor(next);
  }, []);

  const saveDraftNow = useCallback(() => {
    const doc = editorRef.current.history.present;
    try {
      writeJson(DRAFT_KEY, { ...doc, meta: { ...doc.meta, updatedAt: Date.now() } });
      setSaved(true);
    } catch (err) {
      // the flag stays clear: the next change tries again
      toast.error(`No se pudo guardar el borrador: ${messageOf(err)}`, { id: 'builder-autosave' });
    }
  }, []);

  const scheduleAutosave = useCallback(() => {
    setSaved(false);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      saveDraftNow();
    }, AUTOSAVE_MS);
  }, [saveDraftNow]);

  // Opening: the document shown is written at once; a pending autosave is not lost on leaving.
  useEffect(() => {
    try {
      writeJson(DRAFT_KEY, editorRef.current.history.present);
    } catch (err) {
      toast.error(`No se pudo guardar el borrador: ${messageOf(err)}`, { id: 'builder-autosave' });
    }
    return () => {
      if (timer.current) {
        clearTimeout(timer.current);
        timer.current = null;
        saveDraftNow();
      }
    };
  }, [saveDraftNow]);

  useEffect(() => {
    let live = true;
    ports
      .getProperties()
      .then((list) => live && setProperties(list))
      .catch((err: unknown) => console.error('[BUILDER] Properties not loaded:', err));
    websiteStore()
      .getWebsites()
      .then((rows) => live && setSites(rows))
      .catch((err: unknown) => {
        console.error('[BUILDER] Saved sites not loaded:', err);
        if (live) setSites([]);
      });
    return () => {
      live = false;
    };
  }, [ports]);

  const commit = useCallback(
    (doc: BuilderDocument, selectedId = editorRef.current.selectedId) => {
      update({ history: setPresent(editorRef.current.history, doc), selectedId });
      scheduleAutosave();
    },
    [update, scheduleAutosave],
  );

  const apply = useCallback(
    (edit: (doc: BuilderDocument, selectedId: string | null) => Edit | null) => {
      const { history, selectedId } = editorRef.current;
      const result = edit(history.present, selectedId);
      if (result) commit(result.doc, result.selectedId);
    },
    [commit],
  );

  const change = useCallback(
    (edit: (doc: BuilderDocument, selectedId: string | null) => BuilderDocument | null) => {
      const { history, selectedId } = editorRef.current;
      const doc = edit(history.present, selectedId);
      if (doc) commit(doc);
    },
    [commit],
  );

  const add = useCallback((type: string) => apply((doc, sel) => addBlock(doc, type, sel)), [apply]);

  const loadThemeSite = useCallback(
    (theme: string) => {
      const next = createThemeSite(theme);
      if (timer.current) {
        clearTimeout(timer.current);
        timer.current = null;
      }
      update({
        history: setPresent(editorRef.current.history, next),
        selectedId: next.blocks[0]?.id ?? null,
      });
      try {
        writeJson(DRAFT_KEY, next);
        setSaved(true);
      } catch (err) {
        setSaved(false);
        toast.error(`No se pudo guardar el borrador: ${messageOf(err)}`, { id: 'builder-autosave' });
      }
    },
    [update],
  );

  useImperativeHandle(
    ref,
    () => ({
      loadThemeSite,
      resetToTheme: () => loadThemeSite(editorRef.current.history.present.meta.template),
      async copyDocumentJson() {
        const text = JSON.stringify(editorRef.current.history.present, null, 2);
        // the desktop window has no emoji font: the check is the text dingbat its font draws
        if (await copyToClipboard(text)) await alertAsync('✔ JSON copiado al portapapeles');
        else toast.error('No se pudo copiar el JSON al portapapeles');
      },
    }),
    [loadThemeSite],
  );

  // Undo and redo from the keyboard, also while a field has the focus.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const mod = isMac() ? e.metaKey : e.ctrlKey;
      if (!mod) return;
      const key = e.key.toLowerCase();
      let next: EditorHistory<BuilderDocument> | null = null;
      if (key === 'z' && !e.shiftKey) next = undo(editorRef.current.history);
      else if ((key === 'z' && e.shiftKey) || key === 'y') next = redo(editorRef.current.history);
      else return;
      e.preventDefault();
      update({ ...editorRef.current, history: next });
      scheduleAutosave();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [update, scheduleAutosave]);

  const doc = editor.history.present;
  const selected = doc.blocks.find((b) => b.id === editor.selectedId) ?? null;
  const library = useMemo(() => filterLibrary(search), [search]);

  const showGenerated = (next: BuilderDocument, selectedId: string | null) =>
    update({ history: setPresent(editorRef.current.history, next), selectedId });

  async function createSiteFromData() {
    if (!chosenProperty) {
      toast.error('Selecciona una propiedad primero');
      return;
    }
    try {
      const snapshot = await ports.loadPropertySnapshot(chosenProperty);
      const draft = generateSiteFromProperty(snapshot, level);
      const fresh = freshOverrides();
      const next = resolveBindings(draft, fresh, snapshot);
      setSiteDraft(draft);
      setOverrides(fresh);
      showGenerated(next, next.blocks[0]?.id ?? null);
      writeJson(SITE_DRAFT_KEY, draft);
      writeJson(SITE_OVERRIDES_KEY, fresh);
      writeJson(DRAFT_KEY, next);
      console.debug('CREATE_SITE', draft, fresh, next.blocks.length);
      setDialogOpen(false);
      toast.success('¡Sitio creado con éxito desde datos reales!');
    } catch (err) {
      console.error('[BUILDER] Site not created:', err);
      toast.error('Error al crear el sitio');
    }
  }

  async function changeTemplateLevel(target: TemplateLevel) {
    console.debug('TEMPLATE_REQ', target, siteDraft !== null);
    if (!siteDraft) return;
    try {
      const snapshot = await ports.loadPropertySnapshot(siteDraft.propertyId);
      const draft = upgradeTemplateLevel(siteDraft, target, snapshot);
      const next = resolveBindings(draft, overrides, snapshot);
      const sel = editorRef.current.selectedId;
      setSiteDraft(draft);
      showGenerated(next, next.blocks.some((b) => b.id === sel) ? sel : null);
      writeJson(SITE_DRAFT_KEY, draft);
      writeJson(DRAFT_KEY, next);
      console.debug('TEMPLATE_APPLIED', target, next.blocks.length);
      toast.success(`Nivel actualizado a ${target}`);
    } catch (err) {
      console.error('[BUILDER] Level not changed:', err);
      toast.error('Error al actualizar nivel');
    }
  }

  async function publishSite() {
    const propertyId = linkedProperty ?? ports.getActivePropertyId();
    if (!propertyId) {
      toast.error('Selecciona una propiedad vinculada antes de publicar');
      return;
    }
    const progress = progressToast('Publicando cambios en la web...');
    const current = editorRef.current.history.present;
    const published = { ...current, meta: { ...current.meta, publishedAt: Date.now() } };
    update({ ...editorRef.current, history: setPresent(editorRef.current.history, published) });
    try {
      writeJson(LIVE_KEY, published);
      const ok = await publicSiteService.publish(propertyId);
      if (ok) progress.success('¡Web y datos sincronizados con éxito!');
      else progress.error('Fallo la publicación de datos remotos');
    } catch (err) {
      progress.error(`Error al publicar: ${messageOf(err)}`);
    }
  }

  async function download(site: Website) {
    try {
      const { filename, bytes } = await exportSiteZip(site.id);
      ports.triggerDownload(new Blob([bytes as BlobPart], { type: 'application/zip' }), filename);
    } catch (err) {
      toast.error(messageOf(err));
    }
  }

  const zoomBy = (step: number) =>
    setZoom((z) => Math.min(1.5, Math.max(0.5, Math.round((z + step) * 10) / 10)));
  const storedLevel = siteDraft?.templateLevel;

  // The editor is a layer over the whole window; the route keeps only its marker.
  const layer = (
    <div data-builder="" className="fixed inset-0 z-40 flex flex-col bg-neutral-100 text-neutral-900">
      <header className="flex min-h-14 shrink-0 flex-wrap items-center justify-between gap-x-4 gap-y-2 border-b border-neutral-200 bg-white px-4 py-2 md:flex-nowrap md:py-0">
        <div className="flex items-center gap-3">
          <a
            href="#/"
            title="Volver"
            aria-label="Volver"
            className="rounded-md p-1.5 text-neutral-500 hover:bg-neutral-100"
          >
            <ArrowLeft size={18} />
          </a>
          <span className="grid h-8 w-8 place-items-center rounded-lg bg-indigo-600 text-sm font-black text-white">
            V
          </span>
          <div className="leading-tight">
            <p className="text-sm font-bold">Varnelo</p>
            <p className="flex items-center gap-1 text-[11px] text-neutral-500" data-save-status="">
              {saved ? (
                <>
                  <Check size={11} /> Guardado
                </>
              ) : (
                <>
                  <Loader2 size={11} className="animate-spin" /> Guardando...
                </>
              )}
            </p>
          </div>
        </div>
        {/* the zoom sits in the toolbar: floating over the canvas it hid a block */}
        <div className="flex items-center gap-2">
          <div className="flex items-center gap-1 rounded-lg bg-neutral-100 p-1">
            <IconButton label="Desktop" active={device === 'desktop'} onClick={() => setDevice('desktop')}>
              <Monitor size={16} />
            </IconButton>
            <IconButton label="Tablet" active={device === 'tablet'} onClick={() => setDevice('tablet')}>
              <Tablet size={16} />
            </IconButton>
            <IconButton label="Mobile" active={device === 'mobile'} onClick={() => setDevice('mobile')}>
              <Smartphone size={16} />
            </IconButton>
          </div>
          <div className="flex items-center gap-1 rounded-lg bg-neutral-100 p-1">
            <IconButton label="Alejar" onClick={() => zoomBy(-0.1)}>
              <Minus size={14} />
            </IconButton>
            <button
              type="button"
              data-zoom=""
              onClick={() => setZoom(1)}
              className="w-12 text-center text-xs font-semibold"
            >
              {Math.round(zoom * 100)}%
            </button>
            <IconButton label="Acercar" onClick={() => zoomBy(0.1)}>
              <Plus size={14} />
            </IconButton>
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {saveControl}
          <button
            type="button"
            onClick={() => setPreviewOpen(true)}
            className="inline-flex items-center gap-1.5 rounded-lg border border-neutral-200 px-3 py-1.5 text-sm font-medium hover:bg-neutral-50"
          >
            <Eye size={15} /> Ver web
          </button>
          <button
            type="button"
            onClick={() => void publishSite()}
            className="inline-flex items-center gap-1.5 rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-semibold text-white hover:bg-indigo-700"
          >
            <Upload size={15} /> Publicar
          </button>
        </div>
      </header>

      {/* narrow windows stack the library, the canvas and the inspector */}
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto md:flex-row md:overflow-visible">
        <div
          role="complementary"
          className="shrink-0 space-y-5 overflow-y-auto border-neutral-200 bg-white p-4 max-md:border-b md:w-[260px] md:border-r"
          aria-label="Biblioteca"
        >
          <section>
            <h2 className="mb-2 text-xs font-semibold uppercase tracking-wide text-neutral-500">Plantilla</h2>
            <div className="grid grid-cols-2 gap-1.5">
              {TEMPLATE_LEVELS.map((l) => (
                <button
                  key={l}
                  type="button"
                  aria-pressed={storedLevel === l}
                  onClick={() => void changeTemplateLevel(l)}
                  className={cx(
                    'rounded-md border px-2 py-1.5 text-xs font-semibold',
                    storedLevel === l
                      ? 'border-indigo-600 bg-indigo-600 text-white'
                      : 'border-neutral-200 hover:bg-neutral-50',
                  )}
                >
                  {l}
                </button>
              ))}
            </div>
          </section>
          <section>
            <div className="mb-2 flex items-center justify-between">
              <h2 className="text-xs font-semibold uppercase tracking-wide text-neutral-500">Biblioteca</h2>
              <button
                type="button"
                onClick={() => setDialogOpen(true)}
                className="inline-flex items-center gap-1 rounded-md bg-neutral-900 px-2 py-1 text-xs text-white"
              >
                <RefreshCw size={12} /> Sincronizar
              </button>
            </div>
            <input
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder="Buscar bloques..."
              className="mb-3 w-full rounded-lg border border-neutral-200 px-2.5 py-1.5 text-sm"
            />
            <div className="space-y-3">
              {library.map((category) => (
                <div key={category.id} data-category={category.id}>
                  <p className="mb-1 text-[11px] font-medium text-neutral-400">{category.label}</p>
                  <div className="space-y-1">
                    {category.types.map((type) => (
                      <button
                        key={type}
                        type="button"
                        draggable
                        data-library-type={type}
                        onClick={() => add(type)}
                        onDragStart={(e) => {
                          e.dataTransfer.setData(DRAG_TYPE, type);
                          e.dataTransfer.effectAllowed = 'copy';
                        }}
                        className="w-full cursor-grab rounded-lg border border-neutral-200 px-3 py-2 text-left hover:border-indigo-400 hover:bg-indigo-50"
                      >
                        <span className="block text-sm font-medium">{blockRegistry[type].title}</span>
                        <span className="block text-[11px] text-neutral-500">
                          {blockRegistry[type].description}
                        </span>
                      </button>
                    ))}
                  </div>
                </div>
              ))}
            </div>
          </section>
          <section aria-label="Sitios guardados">
            <h2 className="mb-2 text-xs font-semibold uppercase tracking-wide text-neutral-500">
              Sitios guardados
            </h2>
            {sites !== null && sites.length === 0 && (
              <p className="text-xs text-neutral-500">No hay sitios guardados.</p>
            )}
            <ul className="space-y-1.5">
              {(sites ?? []).map((site) => (
                <li
                  key={site.id}
                  className="flex items-center gap-2 rounded-lg border border-neutral-200 px-2 py-1.5"
                  data-site={site.id}
                >
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-xs font-medium">{String(site.name ?? '')}</p>
                    <p className="truncate text-[11px] text-neutral-500">{String(site.subdomain ?? '')}</p>
                  </div>
                  <button
                    type="button"
                    onClick={() => void download(site)}
                    className="inline-flex items-center gap-1 rounded-md border border-neutral-200 px-2 py-1 text-[11px] hover:bg-neutral-50"
                  >
                    <Download size={11} /> Descargar
                  </button>
                </li>
              ))}
            </ul>
          </section>
        </div>

        <div
          role="region"
          aria-label="Canvas"
          className="relative min-h-[60vh] min-w-0 flex-1 overflow-auto bg-neutral-100 md:min-h-0 bg-[radial-gradient(#d4d4d4_1px,transparent_1px)] [background-size:16px_16px]"
          data-canvas-area=""
          onDragOver={(e) => {
            e.preventDefault();
            e.dataTransfer.dropEffect = 'copy';
          }}
          onDrop={(e) => {
            e.preventDefault();
            const type = e.dataTransfer.getData(DRAG_TYPE);
            if (type) add(type);
          }}
        >
          <div className="w-max min-w-full p-8 pb-24">
            <div
              data-canvas=""
              className="@container mx-auto flex flex-col gap-4 bg-white p-4 shadow-sm"
              style={{
                width: deviceWidth(device),
                minHeight: 800,
                transform: `scale(${zoom})`,
                transformOrigin: 'top center',
              }}
              onClickCapture={keepLinks}
            >
              {doc.blocks.map((block, index) => {
                const style = effectiveStyle(block, device);
                const isSelected = block.id === editor.selectedId;
                return (
                  <div
                    key={block.id}
                    data-block-id={block.id}
                    data-block-type={block.type}
                    onClick={() => update({ ...editorRef.current, selectedId: block.id })}
                    className={cx(
                      'relative cursor-pointer overflow-hidden',
                      style.border,
                      style.rounded,
                      style.shadow,
                      isSelected && 'ring-2 ring-indigo-500 ring-offset-2',
                    )}
                  >
                    {blockRegistry[block.type].render({ props: block.props, style })}
                    {isSelected && (
                      <>
                        <span className="absolute left-2 top-2 rounded bg-indigo-600 px-1.5 py-0.5 text-[10px] font-semibold text-white">
                          {block.type}
                        </span>
                        <span
                          className="absolute right-2 top-2 flex gap-0.5 rounded-md bg-white p-0.5 text-neutral-700 shadow"
                          onClick={(e) => e.stopPropagation()}
                        >
                          <IconButton label="Subir" onClick={() => apply((d, s) => moveBlock(d, s, -1))}>
                            <ArrowUp size={14} />
                          </IconButton>
                          <IconButton label="Bajar" onClick={() => apply((d, s) => moveBlock(d, s, 1))}>
                            <ArrowDown size={14} />
                          </IconButton>
                          <IconButton label="Duplicar bloque" onClick={() => apply(duplicateBlock)}>
                            <Copy size={14} />
                          </IconButton>
                          <IconButton label="Eliminar bloque" onClick={() => apply(deleteBlock)}>
                            <Trash2 size={14} />
                          </IconButton>
                        </span>
                      </>
                    )}
                    <span className="sr-only">{index + 1}</span>
                  </div>
                );
              })}
            </div>
          </div>
        </div>

        <div
          role="complementary"
          className="shrink-0 overflow-y-auto border-neutral-200 bg-white p-4 max-md:border-t md:w-[320px] md:border-l"
          aria-label="Inspector"
        >
          <div className="mb-3 flex items-start justify-between">
            <div>
              <h2 className="text-sm font-bold">Inspector</h2>
              <p className="text-[11px] text-neutral-500" data-selection="">
                {selected ? `${selected.type} · ${selected.id}` : 'Selecciona un bloque'}
              </p>
            </div>
            <span
              data-save-chip=""
              className={cx(
                'rounded-full px-2 py-0.5 text-[10px] font-bold',
                saved ? 'bg-emerald-100 text-emerald-700' : 'bg-amber-100 text-amber-700',
              )}
            >
              {saved ? 'OK' : '...'}
            </span>
          </div>
          <div className="mb-4 grid grid-cols-3 gap-1 rounded-lg bg-neutral-100 p-1" role="tablist">
            {(
              [
                ['content', 'Content'],
                ['style', 'Style'],
                ['responsive', 'Responsive'],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={tab === id}
                onClick={() => setTab(id)}
                className={cx(
                  'rounded-md py-1 text-xs font-medium',
                  tab === id ? 'bg-white shadow-sm' : 'text-neutral-500',
                )}
              >
                {label}
              </button>
            ))}
          </div>
          {!selected ? (
            <p className="text-sm text-neutral-500">Selecciona un bloque en el canvas para editarlo.</p>
          ) : tab === 'content' ? (
            <ContentTab
              key={selected.id}
              props={selected.props}
              type={selected.type}
              onProp={(key, value) => {
                console.debug('EDIT', selected.id, key, value);
                change((d) => updateBlockProp(d, selected.id, key, value));
              }}
              onProps={(props) => change((d, s) => updateBlockProps(d, s, props))}
            />
          ) : tab === 'style' ? (
            <StyleTab
              style={selected.style}
              onStyle={(style) => change((d, s) => updateBlockStyle(d, s, style))}
            />
          ) : (
            <div className="space-y-3 text-sm">
              <div className="rounded-lg bg-neutral-50 p-3">
                <p className="font-semibold">Vista previa</p>
                <p className="text-neutral-600">
                  Cambia el modo arriba (Desktop/Tablet/Mobile). El canvas ajusta el ancho real.
                </p>
              </div>
              <div className="rounded-lg bg-neutral-50 p-3">
                <p className="font-semibold">Sugerencia</p>
                <p className="text-neutral-600">
                  En la siguiente iteración añadimos overrides por breakpoint (props/style por device).
                </p>
              </div>
            </div>
          )}
        </div>
      </div>

      {dialogOpen && (
        <ModalDialog
          className="fixed inset-0 z-50 grid place-items-center bg-black/40 p-4"
          labelledBy="builder-generate-title"
          onClose={() => setDialogOpen(false)}
        >
          <div className="relative w-full max-w-md space-y-4 rounded-2xl bg-white p-6 shadow-xl">
            <button
              type="button"
              aria-label="Cerrar"
              onClick={() => setDialogOpen(false)}
              className="absolute right-3 top-3 rounded-md p-1 text-neutral-500 hover:bg-neutral-100"
            >
              <X size={16} />
            </button>
            <h2 id="builder-generate-title" className="text-lg font-bold">
              Crear desde Varnelo
            </h2>
            <p className="text-sm text-neutral-600">
              Genera un sitio web automáticamente usando tus alojamientos, fotos y configuraciones actuales.{' '}
              <strong>Sin IA, datos 100% reales.</strong>
            </p>
            <label className="block space-y-1 text-sm">
              <span className="font-medium">Selecciona Propiedad</span>
              <select
                value={chosenProperty}
                onChange={(e) => {
                  setChosenProperty(e.target.value);
                  setLinkedProperty(e.target.value || null);
                }}
                className="w-full rounded-lg border border-neutral-200 px-2.5 py-2"
              >
                <option value="">Elegir una propiedad...</option>
                {properties.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            </label>
            <div className="space-y-1 text-sm">
              <span className="font-medium">Nivel de Plantilla</span>
              <div className="grid grid-cols-4 gap-1.5">
                {TEMPLATE_LEVELS.map((l) => (
                  <button
                    key={l}
                    type="button"
                    aria-pressed={level === l}
                    onClick={() => setLevel(l)}
                    className={cx(
                      'rounded-md border px-1 py-1.5 text-[11px] font-semibold',
                      level === l ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-neutral-200',
                    )}
                  >
                    {l}
                  </button>
                ))}
              </div>
            </div>
            <button
              type="button"
              disabled={!chosenProperty}
              onClick={() => void createSiteFromData()}
              className="w-full rounded-lg bg-indigo-600 py-2.5 text-sm font-semibold text-white disabled:opacity-40"
            >
              Generar Sitio Ahora
            </button>
            <p className="text-center text-xs text-neutral-500">Esto reemplazará el borrador actual</p>
          </div>
        </ModalDialog>
      )}

      {previewOpen && (
        <ModalDialog
          className="fixed inset-0 z-50 flex flex-col bg-white"
          label="Vista Previa Real"
          onClose={() => setPreviewOpen(false)}
        >
          {/* On a narrow screen the save control takes a row of its own under the title and the
              close button instead of squeezing them. */}
          <div className="flex min-h-12 shrink-0 flex-wrap items-center gap-x-2 gap-y-1 border-b border-neutral-200 px-4 py-1.5">
            <div className="mr-auto flex items-center gap-2">
              <h2 className="whitespace-nowrap text-sm font-bold">Vista Previa Real</h2>
              <span className="rounded-full bg-emerald-100 px-2 py-0.5 text-[10px] font-bold text-emerald-700">
                Live
              </span>
            </div>
            <div className="order-last flex w-full items-center justify-end gap-2 whitespace-nowrap sm:order-none sm:w-auto">
              {saveControl}
            </div>
            {/* the focus starts on the close button: on the site's first field it scrolled the
                preview to its middle */}
            <button
              type="button"
              aria-label="Cerrar vista previa"
              data-autofocus=""
              onClick={() => setPreviewOpen(false)}
              className="rounded-md p-1.5 text-neutral-500 hover:bg-neutral-100"
            >
              <X size={18} />
            </button>
          </div>
          <div className="flex-1 overflow-auto" onClickCapture={keepLinks}>
            <div className="@container mx-auto max-w-6xl" data-preview="">
              {doc.blocks.map((block) => (
                <div key={block.id} data-block-id={block.id}>
                  {blockRegistry[block.type].render(block)}
                </div>
              ))}
            </div>
          </div>
        </ModalDialog>
      )}
    </div>
  );
  return (
    <>
      <section data-page="WebsiteBuilder" aria-hidden="true" className="min-h-[50vh]" />
      {createPortal(layer, document.body)}
    </>
  );
}

function ContentTab({
  type,
  props,
  onProp,
  onProps,
}: {
  type: keyof typeof blockRegistry;
  props: Props;
  onProp: (key: string, value: string) => void;
  onProps: (props: Props) => void;
}) {
  const entry = blockRegistry[type];
  return (
    <div className="space-y-4">
      <div className="space-y-2 rounded-xl border border-neutral-200 p-3">
        <p className="text-xs font-semibold text-neutral-700">Campos</p>
        {entry.contentFields.map((f) => (
          <FieldInput key={f.key} field={f} value={props[f.key]} onChange={(v) => onProp(f.key, v)} />
        ))}
      </div>
      {(entry.arrayFields ?? []).map((field) => (
        <ArrayFieldEditor
          key={field.key}
          field={field}
          value={props[field.key]}
          onChange={(items) => onProps({ [field.key]: items })}
        />
      ))}
    </div>
  );
}

const PRO_FIELDS: readonly [keyof BlockStyle, string, string][] = [
  ['background', 'Background', 'ej: bg-white'],
  ['text', 'Texto', 'ej: text-neutral-900'],
  ['padding', 'Padding', 'ej: py-20 px-8'],
  ['border', 'Borde', 'border-2'],
  ['rounded', 'Redondeado', 'rounded-3xl'],
  ['shadow', 'Sombra', 'shadow-2xl shadow-black/10'],
];

function Choice({
  label,
  options,
  value,
  onPick,
}: {
  label: string;
  options: readonly string[];
  value: unknown;
  onPick: (v: string) => void;
}) {
  return (
    <div className="space-y-1">
      <p className="text-xs font-semibold text-neutral-700">{label}</p>
      <div className="grid grid-cols-3 gap-1">
        {options.map((o) => (
          <button
            key={o}
            type="button"
            aria-pressed={value === o}
            onClick={() => onPick(o)}
            className={cx(
              'rounded-md border py-1 text-xs',
              value === o ? 'border-indigo-600 bg-indigo-600 text-white' : 'border-neutral-200',
            )}
          >
            {o}
          </button>
        ))}
      </div>
    </div>
  );
}

function StyleTab({ style, onStyle }: { style: BlockStyle; onStyle: (style: BlockStyle) => void }) {
  return (
    <div className="space-y-4">
      <div className="space-y-1">
        <p className="text-xs font-semibold text-neutral-700">Estilos Preestablecidos</p>
        <div className="grid grid-cols-2 gap-1.5">
          {Object.entries(stylePresets).map(([name, preset]) => (
            <button
              key={name}
              type="button"
              onClick={() => onStyle(preset)}
              className="rounded-md border border-neutral-200 py-1.5 text-xs hover:bg-neutral-50"
            >
              {name}
            </button>
          ))}
        </div>
      </div>
      <Choice
        label="Alineación"
        options={['left', 'center', 'right']}
        value={style.align}
        onPick={(align) => onStyle({ align })}
      />
      <Choice
        label="Max width"
        options={['screen', 'prose', 'full']}
        value={style.maxWidth}
        onPick={(maxWidth) => onStyle({ maxWidth })}
      />
      <div className="space-y-2 rounded-xl border border-neutral-200 p-3">
        <p className="text-xs font-semibold text-neutral-700">Propiedades Pro</p>
        {PRO_FIELDS.map(([key, label, placeholder]) => (
          <FieldInput
            key={key}
            field={{ label, type: 'text' }}
            value={style[key]}
            placeholder={placeholder}
            onChange={(v) => onStyle({ [key]: v })}
          />
        ))}
      </div>
    </div>
  );
}

/** The page bound to its ports, as the route shows it. */
export function bindWebsiteBuilder(ports: BuilderPorts) {
  const Page = ({ saveControl }: { saveControl?: ReactNode }) => (
    <WebsiteBuilder ports={ports} saveControl={saveControl} />
  );
  Page.displayName = 'WebsiteBuilder';
  return Page;
}
