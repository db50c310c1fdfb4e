import { Monitor, Smartphone } from 'lucide-react';
import type { MarketingMediaAsset } from './ports';
import { safeLinkTarget } from './render';
import type { EmailTemplateSpec } from './template-spec';

export type PreviewMode = 'desktop' | 'mobile';

export type MediaSource = (asset: MarketingMediaAsset) => string | null;

/** The source of a media id's picture, or null when the id names no asset that can be shown. */
export function pictureOf(
  id: string | undefined,
  assets: readonly MarketingMediaAsset[],
  mediaSrc: MediaSource | undefined,
): string | null {
  if (!id || !mediaSrc) return null;
  const asset = assets.find((a) => a.id === id);
  return asset ? mediaSrc(asset) : null;
}

/** A live picture of the e-mail in a desktop or a 375-pixel phone frame. */
export function EmailTemplatePreview({
  spec,
  mediaAssets,
  mediaSrc,
  viewMode,
  onViewModeChange,
}: {
  spec: EmailTemplateSpec;
  mediaAssets: readonly MarketingMediaAsset[];
  mediaSrc?: MediaSource;
  viewMode: PreviewMode;
  onViewModeChange: (mode: PreviewMode) => void;
}) {
  const logo = pictureOf(spec.header.logo_media_id, mediaAssets, mediaSrc);
  const hero = pictureOf(spec.hero.image_media_id, mediaAssets, mediaSrc);
  const modeButton = (mode: PreviewMode, label: string, Icon: typeof Monitor) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={viewMode === mode}
      onClick={() => onViewModeChange(mode)}
      className={`rounded-lg p-2 ${viewMode === mode ? 'bg-indigo-600 text-white' : 'bg-white text-slate-500 hover:bg-slate-100'}`}
    >
      <Icon className="h-4 w-4" aria-hidden />
    </button>
  );
  return (
    <div className="relative flex h-full flex-col items-center overflow-auto bg-slate-100 p-4 sm:p-8">
      <div className="absolute right-4 top-4 flex gap-1 rounded-xl bg-white p-1 shadow">
        {modeButton('desktop', 'Vista escritorio', Monitor)}
        {modeButton('mobile', 'Vista móvil', Smartphone)}
      </div>
      <div
        data-testid="email-preview-frame"
        className="mt-12 shrink-0 overflow-hidden rounded-xl bg-white shadow-lg"
        style={{
          width: viewMode === 'mobile' ? 375 : '100%',
          maxWidth: viewMode === 'mobile' ? undefined : 600,
          minHeight: 400,
          fontFamily: 'system-ui, -apple-system, sans-serif',
        }}
      >
        <div className="flex items-center gap-3 border-b border-slate-100 p-4">
          {logo ? (
            <img src={logo} alt="Logo" style={{ height: 40 }} />
          ) : (
            <div
              className="flex items-center justify-center rounded-lg bg-indigo-600 font-bold text-white"
              style={{ width: 40, height: 40 }}
            >
              {spec.header.business_name.charAt(0)}
            </div>
          )}
          <span className="font-bold text-slate-900">{spec.header.business_name}</span>
        </div>
        <div className="relative" style={{ height: 192 }}>
          {hero ? (
            <img src={hero} alt="Hero" className="w-full object-cover" style={{ height: 192 }} />
          ) : (
            <div className="flex h-full items-center justify-center bg-slate-200 text-sm text-slate-500">
              Sin imagen de portada
            </div>
          )}
          <div className="absolute inset-x-0 bottom-0 bg-gradient-to-b from-transparent to-black/70 p-4">
            <h2 className="text-2xl font-black text-white">{spec.hero.title}</h2>
            <p className="text-sm text-white/90">{spec.hero.subtitle}</p>
          </div>
        </div>
        <div className="whitespace-pre-wrap p-6 text-slate-700">{spec.body.text}</div>
        {spec.offer.enabled && (
          <div className="mx-6 mb-6 rounded-xl border-2 border-dashed border-amber-400 bg-amber-50 p-4 text-center">
            <span className="inline-block rounded-full bg-amber-500 px-3 py-0.5 text-xs font-bold text-white">
              {spec.offer.badge_text}
            </span>
            <p className="mt-2 font-medium text-amber-900">{spec.offer.detail_text}</p>
          </div>
        )}
        {spec.cta.enabled && (
          <div className="px-6 pb-6 text-center">
            <a
              href={safeLinkTarget(spec.cta.url)}
              target="_blank"
              rel="noopener noreferrer"
              className="inline-block rounded-lg bg-indigo-600 px-6 py-3 font-bold text-white"
            >
              {spec.cta.button_text}
            </a>
          </div>
        )}
        <div className="bg-slate-900 p-6 text-center text-xs text-slate-300">
          <p>Contacto: {spec.footer.phone}</p>
          {spec.footer.social_links.length > 0 && (
            <div className="mt-2 flex justify-center gap-3">
              {spec.footer.social_links.map((link, i) => (
                <span key={i} className="text-[10px] uppercase tracking-wider">
                  {link}
                </span>
              ))}
            </div>
          )}
          {spec.footer.unsubscription_notice && (
            <p className="mt-3">
              {`Este es un mensaje automático de ${spec.header.business_name}. Si no deseas recibir más comunicaciones, puedes darte de baja respondiendo a este email.`}
            </p>
          )}
        </div>
      </div>
    </div>
  );
}
