import { Check, Copy, Download, LoaderCircle, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { alertAsync, copyToClipboard } from '../host';
import { Overlay } from './Overlay';
import { publicCalendar } from './ports';
import type { Property } from './store';
import { WIDGET_SWATCHES, widgetAddress, widgetEmbedCode, type WidgetSwatch } from './widget';

export interface BookingWidgetDialogProps {
  property: Pick<Property, 'id' | 'name'>;
  onClose: () => void;
}

const COPIED_MS = 2_000;
// WebKit fetches a blob download after the click returns: the URL must outlive the click.
const REVOKE_AFTER_MS = 2_000;

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function downloadJson(text: string, filename: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
}

/** The embed code of a property's booking widget, its preview and its public calendar file. */
export function BookingWidgetDialog({ property, onClose }: BookingWidgetDialogProps) {
  const [color, setColor] = useState<WidgetSwatch>('#4F46E5');
  const [showTitle, setShowTitle] = useState(true);
  const [linkCopied, setLinkCopied] = useState(false);
  const [codeCopied, setCodeCopied] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const address = widgetAddress(property.id, color, showTitle);
  const code = widgetEmbedCode(address);

  const copy = async (text: string, flag: (on: boolean) => void) => {
    await copyToClipboard(text);
    flag(true);
    timers.current.push(setTimeout(() => flag(false), COPIED_MS));
  };

  const download = async () => {
    setDownloading(true);
    try {
      const calendar = await publicCalendar().export(property.id);
      downloadJson(JSON.stringify(calendar, null, 2), `public_calendar_${property.id}.json`);
    } catch (err) {
      await alertAsync('Error exportando calendario: ' + messageOf(err));
    } finally {
      setDownloading(false);
    }
  };

  return (
    <Overlay labelledBy="booking-widget-title" onClose={onClose}>
      <div className="relative grid w-full max-w-5xl overflow-hidden rounded-2xl bg-white shadow-2xl md:grid-cols-2">
        <button
          type="button"
          aria-label="Cerrar"
          onClick={onClose}
          className="absolute right-3 top-3 z-10 rounded-lg p-2 text-slate-500 hover:bg-slate-100"
        >
          <X className="h-5 w-5" />
        </button>
        <div className="space-y-5 p-6">
          <div>
            <h2 id="booking-widget-title" className="text-xl font-black text-slate-900">
              Motor de Reservas
            </h2>
            <p className="mt-1 text-sm text-slate-600">
              Genera el código de integración para <strong>{property.name}</strong>. Copia y pega este código
              en tu sitio web (WordPress, Wix, Squarespace).
            </p>
          </div>

          <div>
            <h3 className="mb-2 text-xs font-bold uppercase tracking-wide text-slate-500">Personalización</h3>
            <div className="flex flex-wrap items-center gap-3">
              {WIDGET_SWATCHES.map((swatch) => (
                <button
                  key={swatch}
                  type="button"
                  aria-label={swatch}
                  aria-pressed={swatch === color}
                  onClick={() => setColor(swatch)}
                  style={{ backgroundColor: swatch }}
                  className={`rounded-full transition ${
                    swatch === color
                      ? 'h-9 w-9 border-4 border-slate-800'
                      : 'h-7 w-7 border-2 border-white shadow'
                  }`}
                />
              ))}
              <label className="ml-2 flex items-center gap-2 text-sm font-medium text-slate-700">
                <input type="checkbox" checked={showTitle} onChange={(e) => setShowTitle(e.target.checked)} />
                Mostrar Título
              </label>
            </div>
          </div>

          <div>
            <label
              htmlFor="booking-widget-address"
              className="mb-1 flex items-center gap-2 text-xs font-bold uppercase tracking-wide text-slate-500"
            >
              URL Pública Directa
              {linkCopied && <span className="normal-case text-emerald-600">¡Copiado!</span>}
            </label>
            <div className="flex gap-2">
              <input
                id="booking-widget-address"
                readOnly
                value={address}
                className="min-w-0 flex-1 rounded-lg border border-slate-200 bg-slate-50 px-3 py-2 font-mono text-xs text-slate-700"
              />
              <button
                type="button"
                aria-label="Copiar URL"
                onClick={() => void copy(address, setLinkCopied)}
                className="rounded-lg border border-slate-200 px-3 text-slate-600 hover:bg-slate-100"
              >
                <Copy className="h-4 w-4" />
              </button>
            </div>
          </div>

          <div>
            <label
              htmlFor="booking-widget-code"
              className="mb-1 block text-xs font-bold uppercase tracking-wide text-slate-500"
            >
              Código Iframe (Embed)
            </label>
            <textarea
              id="booking-widget-code"
              readOnly
              rows={4}
              value={code}
              className="w-full rounded-lg border border-slate-200 bg-slate-900 p-3 font-mono text-xs text-emerald-300"
            />
            <button
              type="button"
              onClick={() => void copy(code, setCodeCopied)}
              className="mt-2 flex items-center gap-2 rounded-lg bg-slate-900 px-4 py-2 text-sm font-bold text-white hover:bg-slate-800"
            >
              {codeCopied ? <Check className="h-4 w-4" /> : <Copy className="h-4 w-4" />}
              {codeCopied ? 'Copiado' : 'Copiar Código'}
            </button>
          </div>

          <div>
            <button
              type="button"
              disabled={downloading}
              onClick={() => void download()}
              className="flex items-center gap-2 rounded-lg border border-slate-200 px-4 py-2 text-sm font-bold text-slate-700 hover:bg-slate-50 disabled:cursor-wait disabled:opacity-60"
            >
              {downloading ? (
                <LoaderCircle className="h-4 w-4 animate-spin" />
              ) : (
                <Download className="h-4 w-4" />
              )}
              {downloading ? 'Generando...' : 'Descargar public_calendar.json'}
            </button>
            <p className="mt-1 text-xs text-slate-500">
              Archivo estático para integración manual (API-less).
            </p>
          </div>

          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-4 py-2 text-sm font-bold text-slate-600 hover:bg-slate-100"
          >
            Cerrar
          </button>
        </div>

        <div className="border-t border-slate-200 bg-slate-50 p-6 md:border-l md:border-t-0">
          <h3 className="mb-4 text-xs font-bold uppercase tracking-wide text-slate-500">
            Vista Previa (Simulación)
          </h3>
          <div data-widget-preview className="mx-auto max-w-sm rounded-xl bg-white p-5 shadow-md">
            {showTitle && (
              <div className="mb-4 text-center">
                <p className="text-lg font-black text-slate-900">{property.name}</p>
                <p className="text-xs text-slate-500">Reserva directa al mejor precio</p>
              </div>
            )}
            <div className="mb-4 grid grid-cols-2 gap-2">
              {['Llegada', 'Salida'].map((text) => (
                <div key={text} className="rounded-lg border border-slate-200 p-2">
                  <p className="text-[10px] font-bold uppercase text-slate-400">{text}</p>
                  <p className="text-sm font-semibold text-slate-700">-- / -- / --</p>
                </div>
              ))}
            </div>
            <div className="grid grid-cols-7 gap-1 text-center text-[11px]">
              {['L', 'M', 'X', 'J', 'V', 'S', 'D'].map((l) => (
                <span key={l} className="font-bold text-slate-400">
                  {l}
                </span>
              ))}
              {Array.from({ length: 30 }, (_, i) => i + 1).map((day) => {
                const filled = day === 15 || day === 16;
                return (
                  <span
                    key={day}
                    className={`rounded py-1 ${filled ? 'font-bold text-white' : 'text-slate-600'}`}
                    style={filled ? { backgroundColor: color } : undefined}
                  >
                    {day}
                  </span>
                );
              })}
            </div>
            <button
              type="button"
              tabIndex={-1}
              className="mt-4 w-full rounded-lg py-2.5 text-sm font-black text-white"
              style={{ backgroundColor: color }}
            >
              VER DISPONIBILIDAD
            </button>
            <p className="mt-3 text-center text-[10px] text-slate-400">Pagos Seguros con Varnelo</p>
          </div>
        </div>
      </div>
    </Overlay>
  );
}
