// What the ledger page shows, computed from its loaded data: the filter, order, grouping,
// duplicate keys, totals, yearly figures and each chart's values and geometry. Every pass is
// linear over the movements, with maps for the look-ups; the page only renders the results.
import { formatEuros } from '../store';
import type { AccountingMonthRow, AccountingSummaryRow, FiscalProfile } from './store';
import type { LedgerMovement } from './store';

export type Period = 'MONTHLY' | 'YEARLY' | 'HISTORICAL';
export type SortDirection = 'asc' | 'desc';

export interface LedgerProperty {
  id: string;
  name: string;
  color?: string | null;
}

export interface LedgerApartment {
  id: string;
  property_id: string;
  name: string;
  color?: string | null;
}

export interface LedgerFilter {
  bucket: string;
  property: string;
  apartment: string;
  period: Period;
  year: number;
  /** 1 to 12. */
  month: number;
  search: string;
  sort: SortDirection;
  type: string;
  method: string;
}

/** The filter of a page just opened: both buckets, the current month of the current year. */
export function initialFilter(now: Date): LedgerFilter {
  return {
    bucket: 'ALL',
    property: 'ALL',
    apartment: 'ALL',
    period: 'MONTHLY',
    year: now.getFullYear(),
    month: now.getMonth() + 1,
    search: '',
    sort: 'desc',
    type: 'ALL',
    method: 'ALL',
  };
}

export const MONTH_LABELS = [
  'ENE',
  'FEB',
  'MAR',
  'ABR',
  'MAY',
  'JUN',
  'JUL',
  'AGO',
  'SEP',
  'OCT',
  'NOV',
  'DIC',
] as const;

/** A movement's date as a local calendar day; null when it cannot be read. */
export interface LocalDay {
  year: number;
  /** 0 to 11. */
  month: number;
  time: number;
}

function fromParts(y: number, m: number, d: number): LocalDay | null {
  if (!Number.isInteger(y) || !Number.isInteger(m) || !Number.isInteger(d)) return null;
  const date = new Date(y, m - 1, d);
  const time = date.getTime();
  return Number.isNaN(time) ? null : { year: date.getFullYear(), month: date.getMonth(), time };
}

const wholeNumber = (text: string | undefined) =>
  text !== undefined && /^\d+$/.test(text.trim()) ? Number(text) : NaN;

/**
 * "YYYY-MM-DD" and "D/M/Y" are read from their text as local days (never as UTC midnight);
 * anything else by the platform's parser; an empty date is the epoch.
 */
export function readLocalDay(text: string | null | undefined): LocalDay | null {
  if (text === null || text === undefined || text === '') {
    const epoch = new Date(0);
    return { year: epoch.getFullYear(), month: epoch.getMonth(), time: 0 };
  }
  if (text.includes('-')) {
    const [y, m, d] = text.split('-');
    return fromParts(wholeNumber(y), wholeNumber(m), wholeNumber(d?.slice(0, 2)));
  }
  if (text.includes('/')) {
    const [d, m, y] = text.split('/');
    return fromParts(wholeNumber(y), wholeNumber(m), wholeNumber(d));
  }
  const time = Date.parse(text);
  if (Number.isNaN(time)) return null;
  const date = new Date(time);
  return { year: date.getFullYear(), month: date.getMonth(), time };
}

/** "DD/MM/YYYY" for display: an ISO day rearranged, a text with "/" as it is, "-" for none. */
export function displayDate(text: string | null | undefined): string {
  if (!text) return '-';
  if (text.includes('/')) return text;
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : text;
}

/** A movement with what the filters and keys read from it, worked out once per load. */
export interface PreparedMovement {
  m: LedgerMovement;
  day: LocalDay | null;
  /** For ordering: an unreadable date counts as time 0. */
  time: number;
  haystack: string;
  dupKey: string;
}

export interface PreparedLedger {
  rows: PreparedMovement[];
  apartmentsById: Map<string, LedgerApartment>;
  /** Ids of movements whose duplicate key another movement shares. */
  duplicates: Set<string>;
  duplicateGroups: number;
  years: number[];
  methods: string[];
}

const lower = (v: unknown) => (v === null || v === undefined ? '' : String(v)).toLowerCase();

/** The duplicate key: year, month index, type, net amount, trimmed lower-case concept, apartment. */
export function duplicateKey(m: LedgerMovement, day: LocalDay | null): string {
  const concept = lower(m.concept).trim();
  return `${day ? day.year : NaN}-${day ? day.month : NaN}-${m.type}-${m.amount_net}-${concept}-${m.apartment_id}`;
}

/** Reads every movement once: dates, search text, duplicate keys, years and methods. */
export function prepareLedger(
  movements: readonly LedgerMovement[],
  apartments: readonly LedgerApartment[],
  currentYear: number,
): PreparedLedger {
  const apartmentsById = new Map(apartments.map((a) => [a.id, a]));
  const keyCounts = new Map<string, number>();
  const yearSet = new Set<number>();
  const methodSet = new Set<string>();
  const rows = movements.map((m): PreparedMovement => {
    const day = readLocalDay(m.date);
    const apt = m.apartment_id ? apartmentsById.get(m.apartment_id) : undefined;
    const haystack = [m.concept, m.platform, m.payment_method, apt?.name, m.category, m.supplier]
      .map(lower)
      .join(' ');
    const dupKey = duplicateKey(m, day);
    keyCounts.set(dupKey, (keyCounts.get(dupKey) ?? 0) + 1);
    if (day && day.year > 2000 && day.year < 2100) yearSet.add(day.year);
    if (m.payment_method) methodSet.add(m.payment_method);
    return { m, day, time: day ? day.time : 0, haystack, dupKey };
  });
  const duplicates = new Set<string>();
  for (const r of rows) if ((keyCounts.get(r.dupKey) ?? 0) > 1) duplicates.add(r.m.id);
  let duplicateGroups = 0;
  for (const n of keyCounts.values()) if (n > 1) duplicateGroups++;
  const years = [...yearSet].sort((a, b) => b - a);
  return {
    rows,
    apartmentsById,
    duplicates,
    duplicateGroups,
    years: years.length ? years : [currentYear],
    methods: [...methodSet].sort(),
  };
}

/** The kept movements, in the six steps' order, sorted by date in the filter's direction. */
export function filterMovements(ledger: PreparedLedger, f: LedgerFilter): PreparedMovement[] {
  const search = f.search ? f.search.toLowerCase() : '';
  const out: PreparedMovement[] = [];
  for (const r of ledger.rows) {
    const m = r.m;
    if (f.bucket !== 'ALL' && m.accounting_bucket !== f.bucket) continue;
    if (search && !r.haystack.includes(search)) continue;
    if (f.property !== 'ALL') {
      const apt = m.apartment_id ? ledger.apartmentsById.get(m.apartment_id) : undefined;
      if (!apt || apt.property_id !== f.property) continue;
    }
    if (f.apartment !== 'ALL' && m.apartment_id !== f.apartment) continue;
    if (f.type !== 'ALL' && m.type !== f.type) continue;
    if (f.method !== 'ALL' && m.payment_method !== f.method) continue;
    if (r.day && f.period !== 'HISTORICAL') {
      if (r.day.year !== f.year) continue;
      if (f.period === 'MONTHLY' && r.day.month !== f.month - 1) continue;
    }
    out.push(r);
  }
  const sign = f.sort === 'asc' ? 1 : -1;
  // Array sort is stable: equal dates keep the list's order.
  return out.sort((a, b) => sign * (a.time - b.time));
}

export type LedgerItem =
  | { kind: 'single'; row: PreparedMovement }
  | { kind: 'group'; id: string; rows: PreparedMovement[]; total: number };

/** Movements of one reservation become one group when there are several; others stay single. */
export function groupByReservation(rows: readonly PreparedMovement[], sort: SortDirection): LedgerItem[] {
  const byReservation = new Map<string, PreparedMovement[]>();
  const order: (PreparedMovement | string)[] = [];
  for (const r of rows) {
    const res = r.m.reservation_id;
    if (!res) {
      order.push(r);
      continue;
    }
    let list = byReservation.get(res);
    if (!list) {
      list = [];
      byReservation.set(res, list);
      order.push(res);
    }
    list.push(r);
  }
  const items: { item: LedgerItem; time: number }[] = order.map((o) => {
    if (typeof o !== 'string') return { item: { kind: 'single', row: o }, time: o.time };
    const list = byReservation.get(o)!;
    const item: LedgerItem =
      list.length > 1
        ? { kind: 'group', id: o, rows: list, total: list.reduce((s, r) => s + r.m.amount_net, 0) }
        : { kind: 'single', row: list[0]! };
    return { item, time: list[0]!.time };
  });
  const sign = sort === 'asc' ? 1 : -1;
  return items.sort((a, b) => sign * (a.time - b.time)).map((i) => i.item);
}

export interface Totals {
  income: number;
  expense: number;
  balance: number;
}

export function totals(rows: readonly PreparedMovement[]): Totals {
  let income = 0;
  let expense = 0;
  for (const { m } of rows) {
    if (m.type === 'income') income += m.amount_net;
    else if (m.type === 'expense') expense += m.amount_net;
  }
  return { income, expense, balance: income - expense };
}

export interface MonthPoint {
  label: string;
  income: number;
  expense: number;
}

/** Twelve months of the chosen year from the month rows; rows of unreadable months are left out. */
export function yearSeries(rows: readonly AccountingMonthRow[]): MonthPoint[] {
  const byMonth = new Map<string, AccountingMonthRow>();
  for (const r of rows) if (r.month !== null) byMonth.set(r.month, r);
  return MONTH_LABELS.map((label, i) => {
    const r = byMonth.get(String(i + 1).padStart(2, '0'));
    return { label, income: r?.income ?? 0, expense: r?.expense ?? 0 };
  });
}

export interface KeyFigures {
  average: number;
  activeMonths: number;
  best: { label: string; income: number };
  worst: { label: string; income: number };
  occupancy: number;
}

export function keyFigures(series: readonly MonthPoint[]): KeyFigures {
  const active = series.filter((p) => p.income > 0);
  let best: MonthPoint | undefined;
  let worst: MonthPoint | undefined;
  let sum = 0;
  for (const p of active) {
    sum += p.income;
    if (!best || p.income > best.income) best = p;
    if (!worst || p.income < worst.income) worst = p;
  }
  const none = { label: '-', income: 0 };
  return {
    average: active.length ? sum / active.length : 0,
    activeMonths: active.length,
    best: best ? { label: best.label, income: best.income } : none,
    worst: worst ? { label: worst.label, income: worst.income } : none,
    occupancy: Math.round((active.length / 12) * 100),
  };
}

/** Net income of the kept income movements per apartment id. */
function incomeByApartment(rows: readonly PreparedMovement[]): Map<string, number> {
  const sums = new Map<string, number>();
  for (const { m } of rows) {
    if (m.type !== 'income' || !m.apartment_id) continue;
    sums.set(m.apartment_id, (sums.get(m.apartment_id) ?? 0) + m.amount_net);
  }
  return sums;
}

export interface Bar {
  id: string;
  name: string;
  color: string;
  value: number;
  /** Length as a percentage. */
  percent: number;
}

/** The five apartments with the most income, bars relative to the first. */
export function topPerformers(
  rows: readonly PreparedMovement[],
  apartments: readonly LedgerApartment[],
): Bar[] {
  const sums = incomeByApartment(rows);
  const ranked = apartments
    .map((a) => ({ a, value: sums.get(a.id) ?? 0 }))
    .filter((e) => e.value > 0)
    .sort((x, y) => y.value - x.value)
    .slice(0, 5);
  const first = ranked[0]?.value ?? 0;
  return ranked.map(({ a, value }) => ({
    id: a.id,
    name: a.name,
    color: a.color || '#ccc',
    value,
    percent: (value / first) * 100,
  }));
}

/** Every apartment with income, longest bar against the larger of the top value and 100. */
export function ranking(rows: readonly PreparedMovement[], apartments: readonly LedgerApartment[]): Bar[] {
  const sums = incomeByApartment(rows);
  const ranked = apartments
    .map((a) => ({ a, value: sums.get(a.id) ?? 0 }))
    .filter((e) => e.value !== 0)
    .sort((x, y) => y.value - x.value);
  const scale = Math.max(ranked[0]?.value ?? 0, 100);
  return ranked.map(({ a, value }) => ({
    id: a.id,
    name: a.name,
    color: a.color || '#94a3b8',
    value,
    percent: (value / scale) * 100,
  }));
}

export interface PropertyGroup {
  id: string;
  name: string;
  income: number;
  expense: number;
  rows: AccountingSummaryRow[];
}

/** Summary rows gathered by property name; groups with nothing are dropped. */
export function propertyGroups(
  properties: readonly LedgerProperty[],
  summary: readonly AccountingSummaryRow[],
): PropertyGroup[] {
  const groups = new Map<string, PropertyGroup>();
  for (const p of properties) groups.set(p.name, { id: p.id, name: p.name, income: 0, expense: 0, rows: [] });
  if (!groups.has('Sin Propiedad'))
    groups.set('Sin Propiedad', { id: 'unassigned', name: 'Sin Propiedad', income: 0, expense: 0, rows: [] });
  for (const r of summary) {
    const name = r.property_name || 'Sin Propiedad';
    let g = groups.get(name);
    if (!g) {
      g = { id: r.property_id ?? 'unassigned', name, income: 0, expense: 0, rows: [] };
      groups.set(name, g);
    }
    g.income += r.total_income;
    g.expense += r.total_expense;
    g.rows.push(r);
  }
  return [...groups.values()].filter((g) => g.income !== 0 || g.expense !== 0 || g.rows.length > 0);
}

export interface RingSlice {
  name: string;
  value: number;
  color: string;
  share: number;
  /** stroke-dasharray */
  dash: string;
  /** stroke-dashoffset */
  offset: number;
  title: string;
}

export interface Ring {
  title: 'Por Propiedad' | 'Por Apartamento';
  total: number;
  /** Empty when the total is not above 0: the page draws "Sin datos". */
  slices: RingSlice[];
}

export const RING_RADIUS = 40;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

/** The income split: per property with "ALL", else per apartment of the chosen property. */
export function incomeRing(
  property: string,
  groups: readonly PropertyGroup[],
  properties: readonly LedgerProperty[],
  apartments: readonly LedgerApartment[],
  colorOf: (id: string) => string,
): Ring {
  const propColor = new Map(properties.map((p) => [p.id, p.color]));
  const aptColor = new Map(apartments.map((a) => [a.id, a.color]));
  let raw: { name: string; value: number; color: string }[];
  let title: Ring['title'];
  if (property === 'ALL') {
    title = 'Por Propiedad';
    raw = groups.map((g) => ({ name: g.name, value: g.income, color: propColor.get(g.id) || colorOf(g.id) }));
  } else {
    title = 'Por Apartamento';
    const group = groups.find((g) => g.id === property);
    raw = (group?.rows ?? []).map((r) => ({
      name: r.apartment_name ?? '',
      value: r.total_income,
      color: aptColor.get(r.apartment_id) || r.apartment_color || '#cbd5e1',
    }));
  }
  const kept = raw.filter((s) => s.value > 0).sort((a, b) => b.value - a.value);
  const total = kept.reduce((s, x) => s + x.value, 0);
  if (!(total > 0)) return { title, total, slices: [] };
  let before = 0;
  const slices = kept.map((s) => {
    const share = s.value / total;
    const slice: RingSlice = {
      ...s,
      share,
      dash: `${share * RING_CIRCUMFERENCE} ${RING_CIRCUMFERENCE}`,
      offset: -RING_CIRCUMFERENCE * before,
      title: `${s.name}: ${formatEuros(s.value)} (${Math.round(share * 100)}%)`,
    };
    before += share;
    return slice;
  });
  return { title, total, slices };
}

export interface EvolutionMonth {
  label: string;
  total: number;
  percent: number;
  segments: { id: string; color: string; value: number; share: number }[];
}

export interface Evolution {
  legend: { id: string; name: string; color: string }[];
  months: EvolutionMonth[];
  /** False when no month has income: the page says so. */
  any: boolean;
}

/** Income per month and apartment, stacked; the chosen year unless the period is historical. */
export function monthlyEvolution(
  rows: readonly PreparedMovement[],
  apartments: readonly LedgerApartment[],
  period: Period,
  year: number,
): Evolution {
  const known = new Set(apartments.map((a) => a.id));
  const cells = MONTH_LABELS.map(() => new Map<string, number>());
  for (const r of rows) {
    const m = r.m;
    if (m.type !== 'income' || !m.apartment_id || !known.has(m.apartment_id) || !r.day) continue;
    if (period !== 'HISTORICAL' && r.day.year !== year) continue;
    const cell = cells[r.day.month]!;
    cell.set(m.apartment_id, (cell.get(m.apartment_id) ?? 0) + m.amount_net);
  }
  const totalsByMonth = cells.map((c) => [...c.values()].reduce((s, v) => s + v, 0));
  const scale = Math.max(...totalsByMonth, 100);
  const withValue = new Set<string>();
  for (const c of cells) for (const [id, v] of c) if (v > 0) withValue.add(id);
  const months = MONTH_LABELS.map((label, i) => {
    const total = totalsByMonth[i]!;
    const segments = apartments
      .filter((a) => (cells[i]!.get(a.id) ?? 0) !== 0)
      .map((a) => {
        const value = cells[i]!.get(a.id)!;
        return { id: a.id, color: a.color || '#ccc', value, share: total ? (value / total) * 100 : 0 };
      });
    return { label, total, percent: Math.min(100, (total / scale) * 100), segments };
  });
  return {
    legend: apartments
      .filter((a) => withValue.has(a.id))
      .map((a) => ({ id: a.id, name: a.name, color: a.color || '#ccc' })),
    months,
    any: totalsByMonth.some((t) => t > 0),
  };
}

export const TAX_DRAFT_FILENAME = 'Borrador_Fiscal.txt';

/** The draft's text: the period's year (never its month) and the balance with two decimals. */
export function taxDraftText(period: Period, year: number, t: Totals): string {
  return [
    'BORRADOR PARA GESTORÍA - VARNELO',
    `PERIODO: ${period === 'HISTORICAL' ? 'HISTÓRICO' : String(year)}`,
    '',
    `Balance: ${(t.income - t.expense).toFixed(2)}€`,
  ].join('\n');
}

/** True for one plain address: no separators, spaces or query characters that add recipients. */
export function isSingleEmail(text: string | null | undefined): boolean {
  if (!text) return false;
  return /^[^\s@,;:?&=<>()[\]\\"'%#/]+@[^\s@,;:?&=<>()[\]\\"'%#/]+\.[^\s@,;:?&=<>()[\]\\"'%#/.]+$/.test(
    text.trim(),
  );
}

export interface MailSettings {
  accountant_email?: string | null;
  fiscal_name?: string | null;
  business_name?: string | null;
}

/** The "mailto:" address of the draft's message; null when the address is not one e-mail. */
export function accountantMailto(settings: MailSettings, year: number): string | null {
  const to = settings.accountant_email?.trim();
  if (!to || !isSingleEmail(to)) return null;
  const name = settings.fiscal_name || settings.business_name || 'Varnelo';
  const subject = `Borrador Renta ${year} - ${name}`;
  const body = [
    'Hola,',
    '',
    `Te adjunto el borrador de la renta para el ejercicio ${year}.`,
    '',
    'Saludos.',
  ].join('\n');
  return `mailto:${encodeURIComponent(to)}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

const RECEIPT_URL = /^data:image\/([a-z0-9.+-]+);base64,([a-z0-9+/=\s]*)$/i;

/**
 * A receipt photo as a file to save: only an image data URL other than SVG. Anything else
 * (a restored file may hold any text) gives null and never becomes a link.
 */
export function receiptFile(
  dataUrl: string | null | undefined,
  id: string,
): { blob: Blob; filename: string } | null {
  if (typeof dataUrl !== 'string') return null;
  const m = RECEIPT_URL.exec(dataUrl);
  if (!m) return null;
  const type = m[1]!.toLowerCase();
  if (type.startsWith('svg')) return null;
  let binary: string;
  try {
    binary = atob(m[2]!.replace(/\s/g, ''));
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const ext = type === 'jpeg' || type === 'pjpeg' ? 'jpg' : type.replace(/[^a-z0-9]/g, '') || 'png';
  return { blob: new Blob([bytes], { type: `image/${type}` }), filename: `recibo_${id}.${ext}` };
}

/** The nine fields of the fiscal profile form, in table order. */
export const FISCAL_FIELDS = [
  'tipo_fiscal',
  'nombre_razon_social',
  'nif_cif',
  'domicilio_fiscal',
  'provincia',
  'email',
  'telefono',
  'regimen_iva',
  'iva_defecto',
] as const satisfies readonly (keyof FiscalProfile)[];

const es = (n: number, min = 2) => n.toLocaleString('es-ES', { minimumFractionDigits: min });
/** "es-ES" with at least two decimals, then "€". */
export const euros = (n: number) => `${es(n)}€`;
/** "es-ES" without decimals, then "€". */
export const wholeEuros = (n: number) => `${n.toLocaleString('es-ES', { maximumFractionDigits: 0 })}€`;
/** The platform's own format, then "€". */
/** An amount the Spanish way, whatever the browser's language. */
export const localEuros = (n: number) => formatEuros(n);
