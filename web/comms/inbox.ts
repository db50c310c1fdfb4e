import type { SQLiteStore } from '../store';
import { firstChars } from './provider';
import type { CommunicationAccount, Conversation } from './store';
import type { WhatsAppTemplate } from './whatsapp';

// What the inbox page works out without touching the screen: the list's search, its labels,
// template variables, the reply suggestions, and the list reload that never piles up.

export type InboxTraveler = Awaited<ReturnType<SQLiteStore['getTravelers']>>[number];
export type InboxProperty = Awaited<ReturnType<SQLiteStore['getProperties']>>[number];

/** A conversation of the list with its guest and property, when they exist. */
export interface InboxRow {
  conversation: Conversation;
  traveler: InboxTraveler | null;
  property: InboxProperty | null;
}

export type InboxFilter = 'OPEN' | 'ARCHIVED' | 'ALL';

export const WIFI_NETWORK = 'VarneloGuest';
/** The fact of a property's `ai_facts` that holds its Wi-Fi key. */
export const WIFI_KEY_FACT = 'wifi_key';

/** Joins each conversation with its traveller and property, keeping the order read. */
export function joinRows(
  conversations: readonly Conversation[],
  travelers: readonly InboxTraveler[],
  properties: readonly InboxProperty[],
): InboxRow[] {
  const guests = new Map(travelers.map((t) => [t.id, t]));
  const places = new Map(properties.map((p) => [p.id, p]));
  return conversations.map((conversation) => ({
    conversation,
    traveler: guests.get(conversation.traveler_id) ?? null,
    property: conversation.property_id ? (places.get(conversation.property_id) ?? null) : null,
  }));
}

/** The rows whose guest's first name, surname or subject holds the search, in any case. */
export function filterRows(rows: readonly InboxRow[], search: string): InboxRow[] {
  const needle = search.toLowerCase();
  if (!needle) return [...rows];
  const holds = (text: string | null | undefined) =>
    typeof text === 'string' && text.toLowerCase().includes(needle);
  return rows.filter(
    ({ conversation, traveler }) =>
      holds(traveler?.nombre) || holds(traveler?.apellidos) || holds(conversation.subject),
  );
}

/** The guest's name as the list shows it, or the subject when the guest has no name. */
export function rowName(row: Pick<InboxRow, 'conversation' | 'traveler'>): string {
  const nombre = row.traveler?.nombre;
  if (nombre) return `${nombre} ${row.traveler?.apellidos ?? ''}`.trimEnd();
  return row.conversation.subject ?? '';
}

/** The property badge: its first ten characters and "...", however short the name. */
export const propertyBadge = (name: string | null | undefined) => `${firstChars(name, 10)}...`;

// Building a formatter costs far more than using one: one per zone, kept.
const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(timeZone?: string): Intl.DateTimeFormat {
  const key = timeZone ?? '';
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat('en-GB', {
      timeZone,
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      hourCycle: 'h23',
    });
    formatters.set(key, f);
  }
  return f;
}

/** The stamp's calendar fields in the zone (the page's own when none is given). */
function fields(ms: number, timeZone?: string) {
  const parts = formatter(timeZone).formatToParts(ms);
  const get = (type: Intl.DateTimeFormatPartTypes) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return {
    year: get('year'),
    month: get('month'),
    day: get('day'),
    hour: get('hour'),
    minute: get('minute'),
  };
}

const two = (n: number) => String(n).padStart(2, '0');

/** Today's stamps as "HH:MM", other days as day and month in the Spanish order ("05/03"). */
let lastToday: { now: number; timeZone?: string; day: ReturnType<typeof fields> } | null = null;

export function timeLabel(ms: number | null | undefined, now: number, timeZone?: string): string {
  const at = fields(ms ?? 0, timeZone);
  // a list labels all its rows against the same "now"
  if (lastToday?.now !== now || lastToday.timeZone !== timeZone)
    lastToday = { now, timeZone, day: fields(now, timeZone) };
  const today = lastToday.day;
  if (at.year === today.year && at.month === today.month && at.day === today.day)
    return `${two(at.hour)}:${two(at.minute)}`;
  return `${two(at.day)}/${two(at.month)}`;
}

/** The number of variables of a template's text: one per "{{". */
export const countVariables = (text: string) => text.split('{{').length - 1;

/** Puts the n-th value in place of "{{n}}"; a variable whose value is empty stays as it was. */
export function fillTemplate(text: string, values: readonly string[]): string {
  let out = text;
  values.forEach((value, i) => {
    if (value) out = out.split(`{{${i + 1}}}`).join(value);
  });
  return out;
}

export const templateBody = (template: WhatsAppTemplate) => template.components[0]?.text ?? '';

/** The queued message's metadata for a template: name, language and one text parameter per value. */
export function templateMetadata(template: WhatsAppTemplate, values: readonly string[]): string {
  return JSON.stringify({
    name: template.name,
    language: template.language,
    components: [{ type: 'body', parameters: values.map((text) => ({ type: 'text', text })) }],
  });
}

/** The account that sends on a channel: the first active one of its type, else "default". */
export function accountFor(accounts: readonly CommunicationAccount[], channel: string): string {
  return accounts.find((a) => a.is_active && a.type === channel)?.id ?? 'default';
}

export interface Suggestion {
  tone: string;
  text: string;
}

/**
 * Two replies for the thread's last message, from the first row that matches. The Wi-Fi row
 * needs the property's key: without one it does not match and the table goes on.
 */
export function suggestReplies(
  lastBody: string | null | undefined,
  name: string | null | undefined,
  wifiKey: string | null | undefined,
): [Suggestion, Suggestion] {
  const body = (lastBody ?? '').toLowerCase();
  const guest = name || 'Huésped';
  const has = (...words: string[]) => words.some((w) => body.includes(w));
  if (wifiKey && has('wifi', 'internet', 'clave'))
    return [
      { tone: 'Directo', text: `Hola ${guest}, la red es "${WIFI_NETWORK}" y la clave: "${wifiKey}".` },
      {
        tone: 'Formal',
        text: `Estimado/a ${guest}, le informo que la clave del WiFi es "${wifiKey}". ¿Necesita algo más?`,
      },
    ];
  if (has('llegada', 'check-in', 'hora', 'entrar'))
    return [
      {
        tone: 'Estándar',
        text: 'La hora de entrada es a partir de las 15:00. Las llaves están en la caja de seguridad.',
      },
      { tone: 'Amigable', text: '¡Hola! Podéis entrar cuando queráis a partir de las 15:00. ¡Buen viaje!' },
    ];
  if (has('gracias'))
    return [
      { tone: 'Cortés', text: '¡A vosotros! Disfrutad de la estancia.' },
      { tone: 'Cierre', text: 'Gracias a ti. Quedo a tu disposición para cualquier cosa.' },
    ];
  return [
    { tone: 'Saludo', text: `Hola ${guest}, ¿en qué puedo ayudarte hoy?` },
    { tone: 'Confirmación', text: 'Recibido, lo reviso y te digo algo en unos minutos.' },
  ];
}

/**
 * Runs `load` one at a time. Calls that arrive while a load runs are answered by one more
 * load after it, however many they are. Each call resolves when a load that started after it ends.
 */
export function coalescing(load: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let next: Promise<void> | null = null;
  const begin = (): Promise<void> => {
    const run: Promise<void> = load()
      .catch(() => {})
      .finally(() => {
        if (running === run) running = null;
      });
    running = run;
    return run;
  };
  return () => {
    if (next) return next;
    if (!running) return begin();
    next = running.then(() => {
      next = null;
      return begin();
    });
    return next;
  };
}
