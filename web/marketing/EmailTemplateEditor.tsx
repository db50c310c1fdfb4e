import { Image as ImageIcon, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { pictureOf, type MediaSource } from './EmailTemplatePreview';
import type { MarketingMediaAsset } from './ports';
import type { EmailTemplateSpec } from './template-spec';
import { Modal, Toggle, fieldClass } from './ui';

type SectionTab = 'header' | 'hero' | 'body' | 'offer' | 'cta' | 'footer';

const SECTION_TABS: [SectionTab, string][] = [
  ['header', 'Encabezado'],
  ['hero', 'Portada (Hero)'],
  ['body', 'Cuerpo Texto'],
  ['offer', 'Oferta / Cupón'],
  ['cta', 'Botón Acción'],
  ['footer', 'Pie de Página'],
];

type GalleryTarget =
  { section: 'header'; field: 'logo_media_id' } | { section: 'hero'; field: 'image_media_id' };

function TextField({
  label,
  value,
  onChange,
  placeholder,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}) {
  return (
    <label className="block space-y-1">
      <span className="text-sm font-medium text-slate-700">{label}</span>
      <input
        className={fieldClass}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
      />
    </label>
  );
}

/** A form over the six sections of a template's design. */
export function EmailTemplateEditor({
  spec,
  onChange,
  mediaAssets,
  mediaSrc,
}: {
  spec: EmailTemplateSpec;
  onChange: (spec: EmailTemplateSpec) => void;
  mediaAssets: readonly MarketingMediaAsset[];
  mediaSrc?: MediaSource;
}) {
  const [tab, setTab] = useState<SectionTab>('header');
  const [gallery, setGallery] = useState<GalleryTarget | null>(null);

  function set<S extends SectionTab, F extends keyof EmailTemplateSpec[S]>(
    section: S,
    field: F,
    value: EmailTemplateSpec[S][F],
  ) {
    const copy = structuredClone(spec);
    copy[section][field] = value;
    onChange(copy);
  }

  function removeLogo() {
    const copy = structuredClone(spec);
    delete copy.header.logo_media_id;
    onChange(copy);
  }

  const logo = pictureOf(spec.header.logo_media_id, mediaAssets, mediaSrc);
  const hero = pictureOf(spec.hero.image_media_id, mediaAssets, mediaSrc);

  return (
    <div className="flex h-full flex-col">
      <div role="tablist" className="flex gap-1 overflow-x-auto border-b border-slate-200 bg-slate-50 p-2">
        {SECTION_TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={`shrink-0 rounded-lg px-3 py-1.5 text-xs font-semibold ${tab === key ? 'bg-white text-indigo-700 shadow' : 'text-slate-500 hover:text-slate-800'}`}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="flex-1 space-y-4 overflow-y-auto p-4">
        {tab === 'header' && (
          <>
            <TextField
              label="Nombre del Negocio"
              value={spec.header.business_name}
              onChange={(v) => set('header', 'business_name', v)}
            />
            <div className="space-y-1">
              <span className="text-sm font-medium text-slate-700">Logo (Opcional)</span>
              <div className="flex items-center gap-3">
                <div className="flex h-16 w-16 items-center justify-center overflow-hidden rounded-lg border border-dashed border-slate-300 bg-slate-50">
                  {logo ? (
                    <img src={logo} alt="" className="h-full w-full object-contain" />
                  ) : (
                    <ImageIcon className="h-6 w-6 text-slate-300" aria-hidden />
                  )}
                </div>
                <button
                  type="button"
                  onClick={() => setGallery({ section: 'header', field: 'logo_media_id' })}
                  className="rounded-lg border border-slate-300 px-3 py-1.5 text-sm hover:bg-slate-50"
                >
                  {spec.header.logo_media_id ? 'Cambiar Logo' : 'Seleccionar Logo'}
                </button>
                {spec.header.logo_media_id && (
                  <button
                    type="button"
                    aria-label="Quitar logo"
                    title="Quitar logo"
                    onClick={removeLogo}
                    className="rounded-lg p-2 text-rose-600 hover:bg-rose-50"
                  >
                    <Trash2 className="h-4 w-4" aria-hidden />
                  </button>
                )}
              </div>
            </div>
          </>
        )}
        {tab === 'hero' && (
          <>
            <TextField
              label="Título Portada"
              value={spec.hero.title}
              onChange={(v) => set('hero', 'title', v)}
            />
            <TextField
              label="Subtítulo"
              value={spec.hero.subtitle}
              onChange={(v) => set('hero', 'subtitle', v)}
            />
            <div className="space-y-1">
              <span className="text-sm font-medium text-slate-700">Imagen Hero</span>
              <button
                type="button"
                onClick={() => setGallery({ section: 'hero', field: 'image_media_id' })}
                className="group relative flex h-32 w-full items-center justify-center overflow-hidden rounded-lg border border-dashed border-slate-300 bg-slate-50 text-sm text-slate-500"
              >
                {spec.hero.image_media_id ? (
                  <>
                    {hero && (
                      <img src={hero} alt="" className="absolute inset-0 h-full w-full object-cover" />
                    )}
                    <span className="relative hidden rounded bg-black/60 px-2 py-1 text-white group-hover:inline">
                      Cambiar Imagen
                    </span>
                  </>
                ) : (
                  'Seleccionar Imagen'
                )}
              </button>
            </div>
          </>
        )}
        {tab === 'body' && (
          <label className="block space-y-1">
            <span className="text-sm font-medium text-slate-700">Texto Principal</span>
            <textarea
              rows={10}
              className={fieldClass}
              value={spec.body.text}
              onChange={(e) => set('body', 'text', e.target.value)}
            />
            <span className="block text-xs text-slate-500">
              Variables soportadas: {'{{nombre}}'}, {'{{apellidos}}'}, {'{{email}}'}
            </span>
          </label>
        )}
        {tab === 'offer' && (
          <>
            <Toggle
              label="Mostrar Sección Oferta"
              checked={spec.offer.enabled}
              onChange={(v) => set('offer', 'enabled', v)}
            />
            {spec.offer.enabled && (
              <>
                <TextField
                  label="Texto Distintivo (Badge)"
                  placeholder="Ej. REGALO / 10% OFF"
                  value={spec.offer.badge_text}
                  onChange={(v) => set('offer', 'badge_text', v)}
                />
                <TextField
                  label="Detalle de la Oferta"
                  placeholder="Ej. Un detalle especial por tu cumpleaños"
                  value={spec.offer.detail_text}
                  onChange={(v) => set('offer', 'detail_text', v)}
                />
              </>
            )}
          </>
        )}
        {tab === 'cta' && (
          <>
            <Toggle
              label="Mostrar Botón Acción"
              checked={spec.cta.enabled}
              onChange={(v) => set('cta', 'enabled', v)}
            />
            {spec.cta.enabled && (
              <>
                <TextField
                  label="Texto del Botón"
                  value={spec.cta.button_text}
                  onChange={(v) => set('cta', 'button_text', v)}
                />
                <TextField
                  label="URL Enlace"
                  placeholder="https://..."
                  value={spec.cta.url}
                  onChange={(v) => set('cta', 'url', v)}
                />
              </>
            )}
          </>
        )}
        {tab === 'footer' && (
          <>
            <TextField
              label="Teléfono Contacto"
              value={spec.footer.phone}
              onChange={(v) => set('footer', 'phone', v)}
            />
            <Toggle
              label="Aviso de Baja"
              checked={spec.footer.unsubscription_notice}
              onChange={(v) => set('footer', 'unsubscription_notice', v)}
            />
          </>
        )}
      </div>
      {gallery && (
        <Modal label="Galería de Imágenes" wide onClose={() => setGallery(null)}>
          <div className="flex items-start justify-between border-b border-slate-100 p-4">
            <div>
              <h3 className="text-lg font-bold text-slate-900">Galería de Imágenes</h3>
              <p className="text-sm text-slate-500">Selecciona una imagen para tu plantilla</p>
            </div>
            <button
              type="button"
              aria-label="Cerrar galería"
              onClick={() => setGallery(null)}
              className="rounded-full p-1 text-slate-500 hover:bg-slate-100"
            >
              <X className="h-5 w-5" aria-hidden />
            </button>
          </div>
          {mediaAssets.length === 0 ? (
            <p className="p-8 text-center text-sm text-slate-500">No hay imágenes cargadas en el sistema.</p>
          ) : (
            <div className="grid grid-cols-2 gap-3 p-4 sm:grid-cols-4">
              {mediaAssets.map((asset) => {
                const src = mediaSrc?.(asset) ?? null;
                return (
                  <button
                    key={asset.id}
                    type="button"
                    aria-label={asset.filename ?? asset.id}
                    onClick={() => {
                      if (gallery.section === 'header') set('header', 'logo_media_id', asset.id);
                      else set('hero', 'image_media_id', asset.id);
                      setGallery(null);
                    }}
                    className="aspect-square overflow-hidden rounded-lg border border-slate-200 bg-slate-50 hover:ring-2 hover:ring-indigo-500"
                  >
                    {src && <img src={src} alt="" className="h-full w-full object-cover" />}
                  </button>
                );
              })}
            </div>
          )}
        </Modal>
      )}
    </div>
  );
}
