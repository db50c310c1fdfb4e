// The annual informative return of the registered units, as an XBRL instance document.
import type { RegistryUnit } from './store';

/** The declarant's fields the return carries. */
export interface XbrlFiscal {
  nif_cif?: string | null;
  nombre_razon_social?: string | null;
  domicilio_fiscal?: string | null;
  provincia?: string | null;
  telefono?: string | null;
  email?: string | null;
}

/** The booking fields the return reads. */
export interface XbrlBooking {
  id: string;
  apartment_id?: string | null;
  check_in?: string | null;
  check_out?: string | null;
  status?: string | null;
  total_price?: number | string | null;
  traveler_id?: string | null;
  deleted_at?: number | null;
}

export interface AnnualXbrlInput {
  year: number;
  fiscal: XbrlFiscal | null | undefined;
  units: readonly RegistryUnit[];
  bookings: readonly XbrlBooking[];
  /** The generation time; now by default. */
  now?: Date;
}

const XBRL_INSTANCE_NS = 'http://www.xbrl.org/2003/instance';
const VUDA_NS = 'http://www.registradores.org/vuda/2025';
const NIF_SCHEME = 'http://www.agenciatributaria.es/nif';

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&apos;',
};

// What XML 1.0 cannot carry at all: C0 controls but tab, LF and CR; U+FFFE and U+FFFF;
// surrogate halves without their pair.
const NOT_XML =
  // eslint-disable-next-line no-control-regex -- these are the characters being removed
  /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** A value as element or attribute text: the five escapes, characters XML forbids dropped. */
export function xmlText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/[&<>"']/g, (c) => ENTITIES[c]!)
    .replace(NOT_XML, '');
}

/** A number of euros with two decimals; anything not a finite number counts as 0. */
function amount(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : 0;
  return Number.isFinite(n) ? n : 0;
}

const money = (n: number) => n.toFixed(2);

const DAY_MS = 86_400_000;

function utcMidnight(date: string | null | undefined): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date ?? '');
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : NaN;
}

/** Whole nights from check-in to check-out; 0 when either date is missing or out of order. */
function nightsOf(b: XbrlBooking): number {
  const nights = Math.ceil((utcMidnight(b.check_out) - utcMidnight(b.check_in)) / DAY_MS);
  return Number.isFinite(nights) && nights > 0 ? nights : 0;
}

const line = (indent: number, text: string) => ' '.repeat(indent) + text;

/** The return for one year; reads nothing but its argument. */
export function buildAnnualXbrl({
  year,
  fiscal,
  units,
  bookings,
  now = new Date(),
}: AnnualXbrlInput): string {
  const y = String(Math.trunc(year));
  const f = fiscal ?? {};
  const out: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<xbrl xmlns="${XBRL_INSTANCE_NS}" xmlns:vuda="${VUDA_NS}">`,
    line(2, '<!-- Datos del Declarante -->'),
    line(2, `<context id="Ctx_${y}">`),
    line(4, '<entity>'),
    line(6, `<identifier scheme="${NIF_SCHEME}">${xmlText(f.nif_cif)}</identifier>`),
    line(6, '<segment>'),
    line(8, '<vuda:Declarante>'),
    line(10, `<vuda:NombreRazon>${xmlText(f.nombre_razon_social)}</vuda:NombreRazon>`),
    line(10, `<vuda:Domicilio>${xmlText(f.domicilio_fiscal)}, ${xmlText(f.provincia)}</vuda:Domicilio>`),
    line(10, `<vuda:Telefono>${xmlText(f.telefono)}</vuda:Telefono>`),
    line(10, `<vuda:Email>${xmlText(f.email)}</vuda:Email>`),
    line(8, '</vuda:Declarante>'),
    line(6, '</segment>'),
    line(4, '</entity>'),
    line(4, '<period>'),
    line(6, `<startDate>${y}-01-01</startDate>`),
    line(6, `<endDate>${y}-12-31</endDate>`),
    line(4, '</period>'),
    line(2, '</context>'),
    line(2, ''),
    line(2, '<!-- Informe -->'),
    line(2, '<vuda:InformeAnual>'),
    line(4, `<vuda:Ejercicio>${y}</vuda:Ejercicio>`),
    line(4, `<vuda:FechaGeneracion>${now.toISOString()}</vuda:FechaGeneracion>`),
  ];

  // One pass over the bookings: the year's confirmed arrivals by apartment, in the order given.
  // A deleted booking never reaches an official return.
  const byApartment = new Map<string, XbrlBooking[]>();
  for (const b of bookings) {
    if (b.status !== 'confirmed' || b.deleted_at != null || !b.apartment_id) continue;
    if (!(b.check_in ?? '').startsWith(y)) continue;
    const list = byApartment.get(b.apartment_id);
    if (list) list.push(b);
    else byApartment.set(b.apartment_id, [b]);
  }

  for (const unit of units) {
    const ops = unit.apartment_id ? byApartment.get(unit.apartment_id) : undefined;
    if (!ops?.length) continue;
    let nights = 0;
    let total = 0;
    for (const b of ops) {
      nights += nightsOf(b);
      total += amount(b.total_price);
    }
    out.push(
      '',
      line(4, `<vuda:UnidadRegistral id="${xmlText(unit.id)}">`),
      line(
        6,
        `<vuda:IdentificadorRegistral>${xmlText(unit.identificador_registral || 'PENDIENTE')}</vuda:IdentificadorRegistral>`,
      ),
      line(6, `<vuda:ReferenciaCatastral>${xmlText(unit.referencia_catastral)}</vuda:ReferenciaCatastral>`),
      line(
        6,
        `<vuda:Direccion>${xmlText(unit.direccion_completa)}, ${xmlText(unit.municipio)} (${xmlText(unit.codigo_postal)})</vuda:Direccion>`,
      ),
      line(6, `<vuda:Licencia>${xmlText(unit.licencia_turistica)}</vuda:Licencia>`),
      line(6, ''),
      line(6, '<vuda:ResumenActividad>'),
      line(9, `<vuda:DiasOcupacion>${nights}</vuda:DiasOcupacion>`),
      line(9, `<vuda:NumOperaciones>${ops.length}</vuda:NumOperaciones>`),
      line(9, `<vuda:ImporteTotal>${money(total)}</vuda:ImporteTotal>`),
      line(6, '</vuda:ResumenActividad>'),
      '',
      line(6, '<vuda:DetalleOperaciones>'),
    );
    for (const b of ops) {
      out.push(
        line(8, `<vuda:Operacion id="${xmlText(b.id)}">`),
        line(11, `<vuda:FechaInicio>${xmlText(b.check_in)}</vuda:FechaInicio>`),
        line(11, `<vuda:FechaFin>${xmlText(b.check_out)}</vuda:FechaFin>`),
        line(11, `<vuda:Importe>${money(amount(b.total_price))}</vuda:Importe>`),
        line(
          11,
          `<vuda:HuespedRef>${xmlText(b.traveler_id)}</vuda:HuespedRef> <!-- En real, incluiría datos anonimizados o NIF -->`,
        ),
        line(8, '</vuda:Operacion>'),
      );
    }
    out.push(line(6, '</vuda:DetalleOperaciones>'), line(4, '</vuda:UnidadRegistral>'));
  }

  out.push(line(2, '</vuda:InformeAnual>'), '</xbrl>');
  return out.join('\n');
}
