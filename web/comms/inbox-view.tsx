import {
  AlertTriangle,
  ArrowLeft,
  Archive,
  Check,
  CheckCheck,
  Clock,
  FileText,
  Loader2,
  Mail,
  MessageCircle,
  MessageSquare,
  Paperclip,
  Plus,
  RotateCcw,
  Search,
  Send,
  Settings,
  Smartphone,
  Sparkles,
  Wifi,
  WifiOff,
  X,
} from 'lucide-react';
import { memo, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import {
  countVariables,
  propertyBadge,
  rowName,
  templateBody,
  timeLabel,
  type InboxFilter,
  type InboxRow,
  type Suggestion,
} from './inbox';
import type { Message } from './store';
import type { WhatsAppTemplate } from './whatsapp';
import { ModalDialog } from '../dialog';

// The inbox's screen pieces. They show what the page hands them; every text a guest or a
// mailbox wrote is rendered as text, never as markup.

const FILTERS: [InboxFilter, string][] = [
  ['OPEN', 'Abiertos'],
  ['ARCHIVED', 'Archivados'],
  ['ALL', 'Todos'],
];

export interface ConversationListProps {
  rows: InboxRow[];
  selectedId: string | null;
  filter: InboxFilter;
  search: string;
  online: boolean;
  now: number;
  onFilter: (filter: InboxFilter) => void;
  onSearch: (search: string) => void;
  onSelect: (id: string) => void;
  onNewChat: () => void;
  onAccounts: () => void;
}

// The list draws its rows a page at a time, the next page when the end scrolls into view.
const ROWS_PAGE = 150;

function useGrowingLimit(total: number) {
  const [limit, setLimit] = useState(ROWS_PAGE);
  const sentinel = useRef<HTMLLIElement>(null);
  const more = total > limit;
  useEffect(() => {
    const el = sentinel.current;
    if (!more || !el || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setLimit((n) => n + ROWS_PAGE);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, limit]);
  return { limit, sentinel, more };
}

export function ConversationList(props: ConversationListProps) {
  const { rows, selectedId, filter, search, online, now } = props;
  const { limit, sentinel, more } = useGrowingLimit(rows.length);
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="space-y-3 border-b border-slate-200 p-4">
        <div className="flex items-center justify-between gap-2">
          <h1 className="text-xl font-black text-slate-900">Buzón</h1>
          <div className="flex items-center gap-1">
            <IconButton title="Configurar Cuentas" onClick={props.onAccounts}>
              <Settings className="h-5 w-5" aria-hidden="true" />
            </IconButton>
            <IconButton title="Nuevo Chat" onClick={props.onNewChat}>
              <Plus className="h-5 w-5" aria-hidden="true" />
            </IconButton>
          </div>
        </div>
        <p
          data-testid="connection-badge"
          className={`inline-flex items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-bold ${
            online ? 'bg-emerald-50 text-emerald-700' : 'bg-amber-50 text-amber-700'
          }`}
        >
          {online ? (
            <Wifi className="h-3.5 w-3.5" aria-hidden="true" />
          ) : (
            <WifiOff className="h-3.5 w-3.5" aria-hidden="true" />
          )}
          {online ? 'Online - Sincronizando' : 'Modo Offline - Cola Activa'}
        </p>
        <label className="relative block">
          <Search
            className="pointer-events-none absolute left-3 top-2.5 h-4 w-4 text-slate-400"
            aria-hidden="true"
          />
          <input
            type="search"
            value={search}
            placeholder="Buscar..."
            aria-label="Buscar..."
            onChange={(e) => props.onSearch(e.target.value)}
            className="w-full rounded-lg border border-slate-300 py-2 pl-9 pr-3 text-sm focus:border-indigo-500 focus:outline-none"
          />
        </label>
        <div role="tablist" className="flex gap-1 rounded-lg bg-slate-100 p-1">
          {FILTERS.map(([value, label]) => (
            <button
              key={value}
              type="button"
              role="tab"
              aria-selected={filter === value}
              onClick={() => props.onFilter(value)}
              className={`flex-1 rounded-md px-2 py-1 text-xs font-bold ${
                filter === value
                  ? 'bg-white text-indigo-700 shadow-sm'
                  : 'text-slate-500 hover:text-slate-800'
              }`}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <ul className="min-h-0 flex-1 overflow-y-auto" aria-label="Conversaciones">
        {rows.length === 0 && (
          <li className="p-6 text-center text-sm text-slate-500">No hay conversaciones.</li>
        )}
        {rows.slice(0, limit).map((row) => (
          <ConversationRow
            key={row.conversation.id}
            row={row}
            now={now}
            selected={row.conversation.id === selectedId}
            onSelect={props.onSelect}
          />
        ))}
        {more && <li ref={sentinel} className="h-8" aria-hidden="true" />}
      </ul>
    </div>
  );
}

// Rows and bubbles draw again only when their own data changes, not on every keystroke.
const ConversationRow = memo(function ConversationRow({
  row,
  now,
  selected,
  onSelect,
}: {
  row: InboxRow;
  now: number;
  selected: boolean;
  onSelect: (id: string) => void;
}) {
  const { conversation, property } = row;
  const unread = (conversation.unread_count ?? 0) > 0;
  return (
    <li>
      <button
        type="button"
        data-testid="conversation-row"
        aria-current={selected || undefined}
        onClick={() => onSelect(conversation.id)}
        className={`relative w-full border-b border-slate-100 px-4 py-3 text-left hover:bg-slate-50 ${
          selected ? 'bg-indigo-50' : ''
        }`}
      >
        {unread && (
          <span
            data-testid="unread-bar"
            className="absolute inset-y-0 left-0 w-1 bg-indigo-600"
            aria-hidden="true"
          />
        )}
        <span className="flex items-baseline justify-between gap-2">
          <span
            className={`min-w-0 truncate text-sm ${unread ? 'font-black text-slate-900' : 'font-semibold text-slate-700'}`}
          >
            {rowName(row)}
          </span>
          <span className="shrink-0 text-xs text-slate-400">
            {timeLabel(conversation.last_message_at, now)}
          </span>
        </span>
        {property && (
          <span className="mt-1 inline-block rounded bg-slate-100 px-1.5 py-0.5 text-[10px] font-bold text-slate-500">
            {propertyBadge(property.name)}
          </span>
        )}
        <span className="mt-1 line-clamp-2 whitespace-pre-wrap break-words text-xs text-slate-500">
          {conversation.last_message_preview}
        </span>
      </button>
    </li>
  );
});

function IconButton({
  title,
  onClick,
  children,
}: {
  title: string;
  onClick?: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      className="rounded-full p-2 text-slate-500 hover:bg-slate-200 hover:text-slate-800"
    >
      {children}
    </button>
  );
}

export interface ThreadHeaderProps {
  row: InboxRow;
  channel: string;
  windowOpen: boolean;
  onBack: () => void;
}

export function ThreadHeader({ row, channel, windowOpen, onBack }: ThreadHeaderProps) {
  const initial = Array.from(row.traveler?.nombre ?? '')[0] ?? 'U';
  return (
    <div className="flex items-center gap-3 border-b border-slate-200 bg-white px-4 py-3">
      <button
        type="button"
        aria-label="Volver a la lista"
        title="Volver a la lista"
        onClick={onBack}
        className="rounded-full p-1.5 text-slate-500 hover:bg-slate-100 md:hidden"
      >
        <ArrowLeft className="h-5 w-5" aria-hidden="true" />
      </button>
      <Avatar letter={initial} />
      <div className="min-w-0 flex-1">
        <p data-testid="thread-name" className="truncate font-bold text-slate-900">
          {rowName(row)}
        </p>
        <p className="truncate text-xs text-slate-500">
          {row.traveler?.email || '-'}
          {row.traveler?.telefono ? ` · ${row.traveler.telefono}` : ''}
        </p>
      </div>
      {channel === 'WHATSAPP' && (
        <span
          data-testid="window-badge"
          className={`shrink-0 rounded-full px-2 py-0.5 text-xs font-bold ${
            windowOpen ? 'bg-emerald-100 text-emerald-700' : 'bg-red-100 text-red-700'
          }`}
        >
          {windowOpen ? 'Sesión Activa' : '24h Cerrada'}
        </span>
      )}
      <IconButton title="Archivar">
        <Archive className="h-5 w-5" aria-hidden="true" />
      </IconButton>
    </div>
  );
}

const Avatar = ({ letter }: { letter: string }) => (
  <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-indigo-100 text-sm font-black uppercase text-indigo-700">
    {letter}
  </span>
);

function StatusMark({ status }: { status: string }) {
  const cls = 'h-3.5 w-3.5';
  const mark: Record<string, ReactNode> = {
    READ: <CheckCheck className={`${cls} text-sky-300`} aria-hidden="true" />,
    DELIVERED: <CheckCheck className={cls} aria-hidden="true" />,
    SENT: <Check className={cls} aria-hidden="true" />,
    PENDING: <Clock className={cls} aria-hidden="true" />,
    FAILED: <AlertTriangle className={`${cls} text-red-200`} aria-hidden="true" />,
  };
  return (
    <span data-testid="status-mark" title={status} className="inline-flex">
      {mark[status] ?? null}
    </span>
  );
}

function ChannelIcon({ channel }: { channel: string }) {
  const cls = 'h-3 w-3 text-slate-400';
  if (channel === 'EMAIL') return <Mail className={cls} aria-label="Email" />;
  if (channel === 'WHATSAPP') return <MessageCircle className={cls} aria-label="WhatsApp" />;
  if (channel === 'SMS') return <Smartphone className={cls} aria-label="SMS" />;
  return <MessageSquare className={cls} aria-label={channel} />;
}

export interface ThreadProps {
  messages: Message[];
  initial: string;
  now: number;
  onRetry: (message: Message) => void;
}

export const Thread = memo(function Thread({ messages, initial, now, onRetry }: ThreadProps) {
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages]);
  return (
    <div className="min-h-0 flex-1 space-y-3 overflow-y-auto bg-slate-50 p-4" data-testid="thread">
      {messages.map((m, i) => {
        const inbound = m.direction !== 'OUTBOUND';
        const firstOfRun = inbound && messages[i - 1]?.direction !== m.direction;
        const failed = m.status === 'FAILED';
        const colour = inbound
          ? 'bg-white text-slate-800 border border-slate-200'
          : m.channel === 'WHATSAPP'
            ? 'bg-emerald-600 text-white'
            : 'bg-indigo-600 text-white';
        return (
          <div key={m.id} className={`flex items-end gap-2 ${inbound ? 'justify-start' : 'justify-end'}`}>
            {inbound && (firstOfRun ? <Avatar letter={initial} /> : <span className="w-9 shrink-0" />)}
            <div className="flex max-w-[80%] flex-col items-stretch">
              <div
                data-testid="bubble"
                data-direction={m.direction}
                data-status={m.status}
                className={`rounded-2xl px-3 py-2 text-sm shadow-sm ${colour} ${failed ? 'border-2 border-red-500' : ''}`}
              >
                <p className="whitespace-pre-wrap break-words">{m.body}</p>
                <p
                  className={`mt-1 flex items-center justify-end gap-1 text-[10px] ${
                    inbound ? 'text-slate-400' : 'text-white/80'
                  }`}
                >
                  {inbound && <ChannelIcon channel={m.channel} />}
                  <span>{timeLabel(m.created_at, now)}</span>
                  {!inbound && <StatusMark status={m.status} />}
                </p>
              </div>
              {failed && (
                <div className="mt-1 text-right text-xs text-red-600">
                  <p className="whitespace-pre-wrap break-words">{m.error_message}</p>
                  <button
                    type="button"
                    onClick={() => onRetry(m)}
                    className="inline-flex items-center gap-1 font-bold underline"
                  >
                    <RotateCcw className="h-3 w-3" aria-hidden="true" />
                    Reintentar
                  </button>
                </div>
              )}
            </div>
          </div>
        );
      })}
      <div ref={end} />
    </div>
  );
});

export interface ComposerProps {
  channel: string;
  windowClosed: boolean;
  text: string;
  thinking: boolean;
  onChannel: (channel: string) => void;
  onText: (text: string) => void;
  onSend: () => void;
  onSuggest: () => void;
  onSavedReplies: () => void;
  onReopen: () => void;
}

const CHANNELS: [string, string, typeof Mail][] = [
  ['EMAIL', 'Email', Mail],
  ['WHATSAPP', 'WhatsApp', MessageCircle],
  ['SMS', 'SMS', Smartphone],
];

export function Composer(props: ComposerProps) {
  const { channel, windowClosed, text, thinking } = props;
  const closed = channel === 'WHATSAPP' && windowClosed;
  const placeholder = closed
    ? 'Ventana 24h cerrada. Usa una plantilla.'
    : `Escribir mensaje por ${channel === 'WHATSAPP' ? 'WhatsApp' : 'Email'}...`;
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      props.onSend();
    }
  };
  return (
    <div className="space-y-2 border-t border-slate-200 bg-white p-3">
      <div className="flex flex-wrap items-center gap-1">
        <div className="flex gap-1" role="group" aria-label="Canal">
          {CHANNELS.map(([value, label, Icon]) => (
            <button
              key={value}
              type="button"
              title={label}
              aria-label={label}
              aria-pressed={channel === value}
              onClick={() => props.onChannel(value)}
              className={`rounded-lg p-2 ${
                channel === value ? 'bg-indigo-600 text-white' : 'text-slate-500 hover:bg-slate-100'
              }`}
            >
              <Icon className="h-4 w-4" aria-hidden="true" />
            </button>
          ))}
        </div>
        <span className="mx-1 h-5 w-px bg-slate-200" aria-hidden="true" />
        <button
          type="button"
          onClick={props.onSuggest}
          className="inline-flex items-center gap-1 rounded-lg px-2 py-1.5 text-xs font-bold text-violet-700 hover:bg-violet-50"
        >
          {thinking ? (
            <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
          ) : (
            <Sparkles className="h-4 w-4" aria-hidden="true" />
          )}
          {thinking ? 'Pensando...' : 'Asistente'}
        </button>
        <button
          type="button"
          onClick={props.onSavedReplies}
          className="inline-flex items-center gap-1 rounded-lg px-2 py-1.5 text-xs font-bold text-slate-600 hover:bg-slate-100"
        >
          <FileText className="h-4 w-4" aria-hidden="true" />
          Plantillas
        </button>
        {closed && (
          <button
            type="button"
            onClick={props.onReopen}
            className="inline-flex items-center gap-1 rounded-lg bg-emerald-50 px-2 py-1.5 text-xs font-bold text-emerald-700 hover:bg-emerald-100"
          >
            <MessageCircle className="h-4 w-4" aria-hidden="true" />
            Reabrir 24h
          </button>
        )}
      </div>
      <div className="flex items-end gap-2">
        <IconButton title="Adjuntar archivo">
          <Paperclip className="h-5 w-5" aria-hidden="true" />
        </IconButton>
        <textarea
          value={text}
          rows={2}
          disabled={closed}
          placeholder={placeholder}
          aria-label="Mensaje"
          onChange={(e) => props.onText(e.target.value)}
          onKeyDown={onKey}
          className="min-h-[2.75rem] flex-1 resize-none rounded-xl border border-slate-300 px-3 py-2 text-sm focus:border-indigo-500 focus:outline-none disabled:bg-slate-100"
        />
        <button
          type="button"
          title="Enviar"
          aria-label="Enviar"
          disabled={!closed && text.trim() === ''}
          onClick={props.onSend}
          className="rounded-full bg-indigo-600 p-3 text-white hover:bg-indigo-700 disabled:opacity-40"
        >
          <Send className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

function Panel({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <section aria-label={title} className="border-t border-slate-200 bg-white px-4 py-3">
      <div className="mb-2 flex items-center justify-between">
        <h2 className="text-xs font-black uppercase tracking-wide text-slate-500">{title}</h2>
        <button
          type="button"
          aria-label="Cerrar"
          title="Cerrar"
          onClick={onClose}
          className="rounded p-1 text-slate-400 hover:text-slate-700"
        >
          <X className="h-4 w-4" aria-hidden="true" />
        </button>
      </div>
      <div className="max-h-48 space-y-2 overflow-y-auto">{children}</div>
    </section>
  );
}

export function SuggestionsPanel({
  suggestions,
  onChoose,
  onClose,
}: {
  suggestions: Suggestion[];
  onChoose: (text: string) => void;
  onClose: () => void;
}) {
  return (
    <Panel title="Sugerencias IA" onClose={onClose}>
      {suggestions.map((s) => (
        <button
          key={s.tone}
          type="button"
          onClick={() => onChoose(s.text)}
          className="block w-full rounded-lg border border-violet-100 bg-violet-50 px-3 py-2 text-left hover:bg-violet-100"
        >
          <span className="block text-[10px] font-black uppercase text-violet-600">{s.tone}</span>
          <span className="block whitespace-pre-wrap text-sm text-slate-700">{s.text}</span>
        </button>
      ))}
    </Panel>
  );
}

export interface SavedReply {
  id: string;
  name: string;
  subject: string;
  body: string;
}

export function SavedRepliesPanel({
  replies,
  onChoose,
  onClose,
}: {
  replies: SavedReply[];
  onChoose: (body: string) => void;
  onClose: () => void;
}) {
  return (
    <Panel title="Plantillas Guardadas" onClose={onClose}>
      {replies.length === 0 && (
        <p className="text-sm text-slate-500">No hay plantillas creadas en Marketing.</p>
      )}
      {replies.map((r) => (
        <button
          key={r.id}
          type="button"
          onClick={() => onChoose(r.body ?? '')}
          className="block w-full rounded-lg border border-slate-200 px-3 py-2 text-left hover:bg-slate-50"
        >
          <span className="block text-sm font-bold text-slate-800">{r.name}</span>
          <span className="block text-xs text-slate-500">{r.subject}</span>
        </button>
      ))}
    </Panel>
  );
}

export interface TemplateDialogProps {
  templates: WhatsAppTemplate[];
  chosen: WhatsAppTemplate | null;
  values: string[];
  onChoose: (template: WhatsAppTemplate | null) => void;
  onValues: (values: string[]) => void;
  onSend: () => void;
  onClose: () => void;
}

/** "Iniciar Chat 24h": an approved template is the only way to write when the window is closed. */
export function TemplateDialog(props: TemplateDialogProps) {
  const { templates, chosen, values } = props;
  const body = chosen ? templateBody(chosen) : '';
  const count = countVariables(body);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-4">
      <ModalDialog
        label="Iniciar Chat 24h"
        onClose={props.onClose}
        className="w-full max-w-md space-y-4 rounded-2xl bg-white p-6 shadow-xl"
      >
        <div className="flex items-center justify-between">
          <h2 className="text-lg font-black text-slate-900">Iniciar Chat 24h</h2>
          <button
            type="button"
            aria-label="Cerrar"
            title="Cerrar"
            onClick={props.onClose}
            className="rounded p-1 text-slate-400 hover:text-slate-700"
          >
            <X className="h-5 w-5" aria-hidden="true" />
          </button>
        </div>
        <p className="text-sm text-slate-600">
          La ventana de 24 horas está cerrada. Para iniciar la conversación, debes enviar una{' '}
          <strong>Plantilla Aprobada</strong> por Meta.
        </p>
        <label className="block space-y-1">
          <span className="text-xs font-bold uppercase tracking-wide text-slate-500">
            Seleccionar Plantilla
          </span>
          <select
            value={chosen?.name ?? ''}
            onChange={(e) => {
              const next = templates.find((t) => t.name === e.target.value) ?? null;
              props.onChoose(next);
              props.onValues(Array.from({ length: next ? countVariables(templateBody(next)) : 0 }, () => ''));
            }}
            className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
          >
            <option value="">Seleccionar...</option>
            {templates.map((t) => (
              <option key={t.name} value={t.name}>
                {t.name}
              </option>
            ))}
          </select>
        </label>
        {chosen && (
          <div className="space-y-2">
            <p className="rounded-lg bg-slate-50 p-3 text-sm italic text-slate-700">&quot;{body}&quot;</p>
            {Array.from({ length: count }, (_, i) => (
              <input
                key={i}
                value={values[i] ?? ''}
                placeholder={`Variable {{${i + 1}}}`}
                aria-label={`Variable {{${i + 1}}}`}
                onChange={(e) => {
                  const next = Array.from({ length: count }, (_, j) => values[j] ?? '');
                  next[i] = e.target.value;
                  props.onValues(next);
                }}
                className="w-full rounded-lg border border-slate-300 px-3 py-2 text-sm"
              />
            ))}
          </div>
        )}
        <button
          type="button"
          disabled={!chosen}
          onClick={props.onSend}
          className="w-full rounded-lg bg-emerald-600 px-4 py-2 font-bold text-white hover:bg-emerald-700 disabled:opacity-40"
        >
          Enviar Plantilla
        </button>
      </ModalDialog>
    </div>
  );
}
