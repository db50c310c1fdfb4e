// The apartments' registration data and the annual return: generated, stored as a draft,
// downloaded, and marked filed once the receipt's code is known.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { AlertTriangle, Building2, ExternalLink, FileText, Pencil, X } from 'lucide-react';
import { alertAsync } from '../../host';
import { useDataRefresh, type SQLiteStore } from '../../store';
import { base64ToUtf8, safeFileName, utf8ToBase64 } from '../files';
import {
  card,
  errorText,
  fieldClass,
  labelClass,
  primaryButton,
  secondaryButton,
  type GuestPagePorts,
} from '../ui';
import { blankRegistryUnit, type RegistryPresentation, type RegistryUnit } from './store';
import { buildAnnualXbrl } from './xbrl';
import { TabButton } from '../TabButton';
import { ModalDialog } from '../../dialog';

type Apartment = Awaited<ReturnType<SQLiteStore['getAllApartments']>>[number];
type Property = Awaited<ReturnType<SQLiteStore['getProperties']>>[number];
type Booking = Awaited<ReturnType<SQLiteStore['getBookings']>>[number];
type Fiscal = Awaited<ReturnType<SQLiteStore['getFiscalProfile']>>;

/** The registrars' electronic office. */
export const REGISTRARS_OFFICE = 'https://sede.registradores.org';
const CADASTRAL_SEARCH = '/site/invitado/propiedad/busqueda/referencia-catastral';
const FIRST_RETURN_YEAR = 2024;

/** The years a return can be made for, from the first to this one. */
export function returnYears(now: Date = new Date()): number[] {
  const years: number[] = [];
  for (let y = FIRST_RETURN_YEAR; y <= Math.max(FIRST_RETURN_YEAR, now.getFullYear()); y++) years.push(y);
  return years;
}

const STATUS_TINT: Record<string, string> = {
  registrado: 'bg-green-100 text-green-800',
  en_curso: 'bg-blue-100 text-blue-800',
  subsanacion: 'bg-orange-100 text-orange-800',
};

const STATES = [
  ['pendiente', 'Pendiente'],
  ['en_curso', 'En Curso'],
  ['registrado', 'Registrado'],
  ['subsanacion', 'Subsanación'],
  ['rechazado', 'Rechazado'],
] as const;

interface PageData {
  apartments: Apartment[];
  properties: Property[];
  bookings: Booking[];
  fiscal: Fiscal;
  presentations: RegistryPresentation[];
  units: RegistryUnit[];
}

export function Registry({ ports }: { ports: GuestPagePorts }) {
  const [data, setData] = useState<PageData>({
    apartments: [],
    properties: [],
    bookings: [],
    fiscal: null,
    presentations: [],
    units: [],
  });
  const [tab, setTab] = useState<'UNITS' | 'PRESENTATIONS'>('UNITS');
  const [editing, setEditing] = useState<RegistryUnit | null>(null);
  const [generating, setGenerating] = useState(false);
  const [year, setYear] = useState(() => Math.max(FIRST_RETURN_YEAR, new Date().getFullYear() - 1));

  const load = useCallback(async () => {
    try {
      const store = ports.getStore();
      const [apartments, properties, bookings, fiscal, presentations] = await Promise.all([
        store.getAllApartments(),
        store.getProperties(),
        store.getBookings(),
        store.getFiscalProfile(),
        store.getPresentations(),
      ]);
      const units: RegistryUnit[] = [];
      for (const a of apartments) units.push((await store.getRegistryUnit(a.id)) ?? blankRegistryUnit(a.id));
      setData({ apartments, properties, bookings, fiscal, presentations, units });
    } catch (err) {
      console.error('[Registry] load failed:', errorText(err));
    }
  }, [ports]);

  useEffect(() => {
    // every state the load sets is set after its reads have answered
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load();
  }, [load]);
  useDataRefresh(
    useCallback(() => {
      void load();
    }, [load]),
  );

  const saveUnit = async (unit: RegistryUnit) => {
    try {
      await ports.getStore().saveRegistryUnit(unit);
      setEditing(null);
      await load();
    } catch (err) {
      console.error('[Registry] unit save failed:', errorText(err));
    }
  };

  const generate = async () => {
    const { fiscal, units, bookings } = data;
    if (!fiscal) {
      await alertAsync('Falta el Perfil Fiscal para generar el informe.');
      return;
    }
    let xml: string;
    try {
      xml = buildAnnualXbrl({ year, fiscal, units, bookings });
    } catch (err) {
      console.error('[Registry] return failed:', errorText(err));
      return;
    }
    try {
      await ports.getStore().savePresentation({
        id: crypto.randomUUID(),
        registry_unit_id: null,
        tipo_tramite: 'modelo_anual_xbrl',
        ejercicio_fiscal: year,
        fecha_presentacion: new Date().toISOString().slice(0, 10),
        estado: 'borrador',
        xbrl_blob: utf8ToBase64(xml),
        created_at: Date.now(),
      });
    } catch (err) {
      console.error('[Registry] presentation save failed:', errorText(err));
      return;
    }
    ports.triggerDownload(
      new Blob([xml], { type: 'application/xml' }),
      safeFileName(`ModeloAnual_${fiscal.nif_cif ?? ''}_${year}.xbrl`),
    );
    setGenerating(false);
    await load();
    setTab('PRESENTATIONS');
  };

  const download = (p: RegistryPresentation) => {
    const text = base64ToUtf8(p.xbrl_blob ?? '');
    ports.triggerDownload(new Blob([text], { type: 'application/xml' }), 'report.xbrl');
  };

  const markFiled = async (p: RegistryPresentation) => {
    const answer = window.prompt('Introduce el CSV (Código Seguro de Verificación) del acuse:');
    if (!answer?.trim()) return;
    try {
      await ports.getStore().savePresentation({ ...p, estado: 'presentado', csv_acuse: answer.trim() });
      await load();
    } catch (err) {
      console.error('[Registry] presentation save failed:', errorText(err));
    }
  };

  const unitsOf = (propertyId: string) => {
    const ids = new Set(data.apartments.filter((a) => a.property_id === propertyId).map((a) => a.id));
    return data.units.filter((u) => ids.has(u.apartment_id));
  };
  const apartmentName = new Map(data.apartments.map((a) => [a.id, a.name]));

  const tabButton = (value: 'UNITS' | 'PRESENTATIONS', text: string) => (
    <TabButton selected={tab === value} onSelect={() => setTab(value)}>
      {text}
    </TabButton>
  );

  return (
    <div data-page="Registry" className="mx-auto max-w-6xl space-y-4 p-4 md:p-6">
      <header className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 className="text-2xl font-bold text-slate-900">Registro &amp; Ventanilla Única</h1>
          <p className="text-sm text-slate-500">
            Gestión de obligaciones registrales (RD 1312/2024) y modelos informativos.
          </p>
        </div>
        <div role="tablist" className="flex gap-1 rounded-xl bg-slate-100 p-1">
          {tabButton('UNITS', 'Unidades Registrales')}
          {tabButton('PRESENTATIONS', 'Presentaciones')}
        </div>
      </header>

      {!data.fiscal && (
        <div
          role="note"
          className="flex gap-3 rounded-xl border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900"
        >
          <AlertTriangle className="h-5 w-5 shrink-0" aria-hidden />
          <div>
            <p className="font-semibold">Perfil Fiscal Incompleto</p>
            <p>
              Es necesario configurar los datos fiscales en &quot;Contabilidad &gt; Fiscal&quot; para generar
              modelos oficiales.
            </p>
          </div>
        </div>
      )}

      {tab === 'UNITS' ? (
        data.properties.length === 0 ? (
          <p className={`${card} text-center text-slate-500`}>No hay propiedades registradas</p>
        ) : (
          data.properties.map((property) => {
            const units = unitsOf(property.id);
            if (units.length === 0) return null;
            return (
              <section key={property.id} className={`${card} space-y-3`} data-testid="registry-property">
                <div className="flex items-center gap-2">
                  <Building2 className="h-5 w-5 text-indigo-500" aria-hidden />
                  <h2 className="font-bold text-slate-800">{property.name}</h2>
                  <span className="text-xs text-slate-500">{units.length} Unidades Registrales</span>
                </div>
                <div className="grid gap-3 md:grid-cols-2">
                  {units.map((u) => (
                    <article
                      key={u.id}
                      data-testid="registry-unit"
                      className="space-y-2 rounded-lg border border-slate-200 p-3"
                    >
                      <div className="flex flex-wrap items-center justify-between gap-2">
                        <span
                          data-testid="unit-status"
                          className={`rounded-full px-2 py-0.5 text-xs font-semibold ${STATUS_TINT[u.estado_tramitacion ?? ''] ?? 'bg-slate-100 text-slate-700'}`}
                        >
                          {(u.estado_tramitacion ?? '').replace('_', ' ')}
                        </span>
                        <span className="font-mono text-xs text-slate-500">
                          {u.identificador_registral ? `CRU: ${u.identificador_registral}` : 'Sin CRU'}
                        </span>
                      </div>
                      <div className="font-semibold text-slate-800">{apartmentName.get(u.apartment_id)}</div>
                      <div className="text-sm text-slate-600">
                        {u.direccion_completa || 'Dirección pendiente de completar'}
                      </div>
                      <div className="flex flex-wrap gap-2 text-xs">
                        <span className={u.referencia_catastral ? 'text-green-700' : 'text-red-700'}>
                          {u.referencia_catastral ? 'Ref. Catastral OK' : 'Falta Ref. Catastral'}
                        </span>
                        <span className={u.licencia_turistica ? 'text-green-700' : 'text-red-700'}>
                          {u.licencia_turistica ? 'Licencia OK' : 'Falta Licencia'}
                        </span>
                      </div>
                      <div className="flex flex-wrap gap-2">
                        <button
                          type="button"
                          className={secondaryButton}
                          onClick={() => setEditing({ ...u })}
                        >
                          <Pencil className="h-4 w-4" aria-hidden />
                          Editar
                        </button>
                        <button
                          type="button"
                          className={secondaryButton}
                          onClick={() =>
                            window.open(REGISTRARS_OFFICE + CADASTRAL_SEARCH, '_blank', 'noopener,noreferrer')
                          }
                        >
                          <ExternalLink className="h-4 w-4" aria-hidden />
                          Sede Electrónica
                        </button>
                      </div>
                    </article>
                  ))}
                </div>
              </section>
            );
          })
        )
      ) : (
        <>
          <section className="flex flex-wrap items-center justify-between gap-3 rounded-xl bg-indigo-700 p-5 text-white">
            <div>
              <h2 className="text-lg font-bold">Modelo Anual (Informativo)</h2>
              <p className="text-sm text-indigo-100">
                Generación del fichero XBRL para cumplimiento de la Orden VAU/1560/2025.
              </p>
            </div>
            <button
              type="button"
              className="rounded-lg bg-white px-4 py-2 text-sm font-semibold text-indigo-700"
              onClick={() => setGenerating(true)}
            >
              Generar Informe
            </button>
          </section>
          <section className={`${card} overflow-x-auto`}>
            <table className="w-full text-left text-sm">
              <thead className="text-xs uppercase text-slate-500">
                <tr>
                  <th className="p-2">Fecha</th>
                  <th className="p-2">Trámite</th>
                  <th className="p-2">Ejercicio</th>
                  <th className="p-2">Estado</th>
                  <th className="p-2">Acciones</th>
                </tr>
              </thead>
              <tbody className="divide-y divide-slate-100">
                {data.presentations.map((p) => (
                  <tr key={p.id} data-testid="presentation-row">
                    <td className="p-2">{p.fecha_presentacion}</td>
                    <td className="p-2">
                      {p.tipo_tramite === 'modelo_anual_xbrl'
                        ? 'Modelo Informativo Anual'
                        : 'Solicitud Registro'}
                    </td>
                    <td className="p-2">{p.ejercicio_fiscal ?? '-'}</td>
                    <td className="p-2">
                      <span
                        className={`rounded-full px-2 py-0.5 text-xs font-semibold ${p.estado === 'presentado' ? 'bg-green-100 text-green-800' : 'bg-amber-100 text-amber-800'}`}
                      >
                        {p.estado}
                      </span>
                      {p.csv_acuse && (
                        <div className="mt-1 font-mono text-xs text-slate-500">CSV: {p.csv_acuse}</div>
                      )}
                    </td>
                    <td className="flex flex-wrap gap-2 p-2">
                      {p.xbrl_blob && (
                        <button type="button" className={secondaryButton} onClick={() => download(p)}>
                          <FileText className="h-4 w-4" aria-hidden />
                          Descargar XML
                        </button>
                      )}
                      {p.estado === 'borrador' && (
                        <button type="button" className={secondaryButton} onClick={() => void markFiled(p)}>
                          Marcar Presentado
                        </button>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
            {data.presentations.length === 0 && (
              <p className="py-6 text-center text-slate-500">No hay presentaciones registradas.</p>
            )}
          </section>
        </>
      )}

      {editing && (
        <UnitEditor unit={editing} onChange={setEditing} onClose={() => setEditing(null)} onSave={saveUnit} />
      )}

      {generating && (
        <Modal title="Generar Modelo Anual" onClose={() => setGenerating(false)}>
          <p className="text-sm text-slate-700">
            Se generará un fichero <b>XML/XBRL</b> conforme a la Orden VAU/1560/2025 conteniendo la actividad
            de <b>{data.units.length}</b> unidades registrales.
          </p>
          <label className="block">
            <span className={labelClass}>Ejercicio Fiscal</span>
            <select
              aria-label="Ejercicio Fiscal"
              className={fieldClass}
              value={year}
              onChange={(e) => setYear(Number(e.target.value))}
            >
              {returnYears().map((y) => (
                <option key={y} value={y}>
                  {y}
                </option>
              ))}
            </select>
          </label>
          <ul className="space-y-1 text-sm text-slate-600">
            <li>✓ Se incluirá el titular: {data.fiscal?.nombre_razon_social}</li>
            <li>✓ Se calcularán días de ocupación e ingresos.</li>
          </ul>
          <button type="button" className={`${primaryButton} w-full`} onClick={() => void generate()}>
            Generar y Descargar
          </button>
        </Modal>
      )}
    </div>
  );
}

function Modal({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4">
      <ModalDialog
        label={title}
        onClose={onClose}
        className="flex max-h-[90vh] w-full max-w-lg flex-col overflow-hidden rounded-2xl bg-white shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-slate-200 px-5 py-4">
          <h2 className="text-lg font-bold text-slate-900">{title}</h2>
          <button
            type="button"
            aria-label="Cerrar ventana"
            className="rounded-lg px-2 py-1 text-slate-500 hover:bg-slate-100"
            onClick={onClose}
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
        <div className="space-y-4 overflow-y-auto p-5">{children}</div>
      </ModalDialog>
    </div>
  );
}

type UnitText =
  | 'referencia_catastral'
  | 'licencia_turistica'
  | 'direccion_completa'
  | 'municipio'
  | 'provincia'
  | 'codigo_postal'
  | 'identificador_registral'
  | 'numero_registro_oficial';

function UnitEditor({
  unit,
  onChange,
  onClose,
  onSave,
}: {
  unit: RegistryUnit;
  onChange: (unit: RegistryUnit) => void;
  onClose: () => void;
  onSave: (unit: RegistryUnit) => Promise<void>;
}) {
  const input = (name: UnitText, label: string, placeholder?: string, note?: string) => (
    <label className="block">
      <span className={labelClass}>{label}</span>
      <input
        className={fieldClass}
        value={unit[name] ?? ''}
        placeholder={placeholder}
        onChange={(e) => onChange({ ...unit, [name]: e.target.value })}
      />
      {note && <span className="mt-1 block text-xs text-slate-500">{note}</span>}
    </label>
  );
  return (
    <Modal title="Datos Registrales" onClose={onClose}>
      <div className="grid gap-3 sm:grid-cols-2">
        {input('referencia_catastral', 'Referencia Catastral')}
        {input('licencia_turistica', 'Licencia Turística')}
      </div>
      {input('direccion_completa', 'Dirección Completa (Normalizada)', 'Calle, Número, Planta, Puerta...')}
      <div className="grid gap-3 sm:grid-cols-3">
        {input('municipio', 'Municipio')}
        {input('provincia', 'Provincia')}
        {input('codigo_postal', 'C.P.')}
      </div>
      {input(
        'identificador_registral',
        'Código Registral Único (CRU)',
        'Identificador de la Finca Registral',
        'Dato obligatorio para la inscripción en el Registro de la Propiedad (RD 1312/2024).',
      )}
      <div className="grid gap-3 sm:grid-cols-2">
        <label className="block">
          <span className={labelClass}>Estado Trámite</span>
          <select
            aria-label="Estado Trámite"
            className={fieldClass}
            value={unit.estado_tramitacion ?? 'pendiente'}
            onChange={(e) => onChange({ ...unit, estado_tramitacion: e.target.value })}
          >
            {STATES.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </select>
        </label>
        {input('numero_registro_oficial', 'Nº Registro Oficial', 'Si ya está asignado')}
      </div>
      <button type="button" className={`${primaryButton} w-full`} onClick={() => void onSave(unit)}>
        Guardar Cambios
      </button>
    </Modal>
  );
}
