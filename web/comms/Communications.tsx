import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { alertAsync } from '../host';
import { notifyDataChanged, useDataRefresh } from '../store';
import { AccountsScreen, initialAccountForm } from './AccountsScreen';
import {
  WIFI_KEY_FACT,
  accountFor,
  coalescing,
  fillTemplate,
  filterRows,
  joinRows,
  suggestReplies,
  templateBody,
  templateMetadata,
  type InboxFilter,
  type InboxRow,
  type Suggestion,
} from './inbox';
import {
  Composer,
  ConversationList,
  SavedRepliesPanel,
  SuggestionsPanel,
  TemplateDialog,
  Thread,
  ThreadHeader,
  type SavedReply,
} from './inbox-view';
import { activePropertyId, commsStore, isOnline, watchOnline } from './ports';
import { firstChars } from './provider';
import type { CommunicationAccount, Conversation, Message } from './store';
import { channelSyncManager } from './sync-manager';
import { isWindowOpen, whatsAppChannelProvider, type WhatsAppTemplate } from './whatsapp';

const THINKING_MS = 1200;
const ALL = ['all'];

const CLOCK_MS = 30_000;

interface LoadedList {
  rows: InboxRow[];
  accounts: CommunicationAccount[];
  providers: Record<string, string | undefined>;
}

/** The list of the chosen filter, loaded one at a time; a load that ends after the page left is dropped. */
class ListLoader {
  private filter: InboxFilter = 'OPEN';
  private listener: ((loaded: LoadedList) => void) | null = null;

  readonly reload = coalescing(async () => {
    try {
      const store = commsStore();
      const [conversations, travelers, properties, accounts] = await Promise.all([
        store.getConversations(this.filter),
        store.getTravelers(),
        store.getProperties(),
        store.getAccounts(),
      ]);
      const rows = joinRows(conversations, travelers, properties);
      this.listener?.({ rows, accounts, providers: providersOf(accounts) });
    } catch (err) {
      console.error(err);
    }
  });

  load(filter: InboxFilter): Promise<void> {
    this.filter = filter;
    return this.reload();
  }

  attach(listener: (loaded: LoadedList) => void): () => void {
    this.listener = listener;
    return () => {
      if (this.listener === listener) this.listener = null;
    };
  }
}

/**
 * The e-mail provider of each account, as the accounts screen shows it. The provider is kept in
 * the clear in the stored configuration, so it is read without unsealing anything: credentials
 * stay in the send and sync paths and never reach the page.
 */
function providersOf(accounts: readonly CommunicationAccount[]): Record<string, string | undefined> {
  const out: Record<string, string | undefined> = {};
  for (const account of accounts) {
    try {
      const config: unknown = JSON.parse(account.config_json);
      const provider = (config as { provider?: unknown } | null)?.provider;
      out[account.id] = typeof provider === 'string' ? provider : undefined;
    } catch {
      out[account.id] = undefined;
    }
  }
  return out;
}

const pushQueue = () => {
  if (isOnline()) channelSyncManager.forceProcess().catch((err: unknown) => console.error(err));
};

/** "Buzón Unificado": every guest conversation, its thread and the composer that queues replies. */
export function Communications() {
  const location = useLocation();
  const navigate = useNavigate();
  const [rows, setRows] = useState<InboxRow[]>([]);
  const [accounts, setAccounts] = useState<CommunicationAccount[]>([]);
  const [providers, setProviders] = useState<Record<string, string | undefined>>({});
  const [replies, setReplies] = useState<SavedReply[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [selectedRecord, setSelectedRecord] = useState<InboxRow | null>(null);
  const [thread, setThread] = useState<Message[]>([]);
  const [filter, setFilter] = useState<InboxFilter>('OPEN');
  const [search, setSearch] = useState('');
  const [text, setText] = useState('');
  const [channel, setChannel] = useState('EMAIL');
  const [template, setTemplate] = useState<WhatsAppTemplate | null>(null);
  const [values, setValues] = useState<string[]>([]);
  const [suggestions, setSuggestions] = useState<Suggestion[] | null>(null);
  const [thinking, setThinking] = useState(false);
  const [online, setOnline] = useState(isOnline);
  const [showAccounts, setShowAccounts] = useState(false);
  const [form, setForm] = useState(initialAccountForm);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [repliesOpen, setRepliesOpen] = useState(false);
  const [threadShown, setThreadShown] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  const alive = useRef(true);
  const selectedNow = useRef<string | null>(null);
  const handledArrival = useRef<string | null>(null);
  const thinkingNow = useRef(false);
  const templates = useMemo(() => whatsAppChannelProvider.getTemplates(), []);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const [lists] = useState(() => new ListLoader());
  const reload = lists.reload;
  useEffect(
    () =>
      lists.attach((loaded) => {
        setRows(loaded.rows);
        setAccounts(loaded.accounts);
        setProviders(loaded.providers);
      }),
    [lists],
  );

  // Labels and the 24-hour window follow the clock.
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  // The tick runs while the page is shown: the queue sends and the inbound syncs fetch.
  useEffect(() => {
    channelSyncManager.startBackgroundSync();
    return () => channelSyncManager.stop();
  }, []);

  useEffect(() => watchOnline(setOnline), []);

  useEffect(() => {
    void lists.load(filter);
  }, [filter, lists]);

  useEffect(() => {
    Promise.resolve()
      .then(() => commsStore().getMarketingTemplates())
      .then((list) => {
        if (alive.current) setReplies(list);
      })
      .catch((err: unknown) => console.error(err));
  }, []);

  const select = useCallback(async (id: string) => {
    selectedNow.current = id;
    setSelectedId(id);
    setSuggestions(null);
    setThreadShown(true);
    try {
      const store = commsStore();
      const messages = await store.getMessages(id);
      const conversation = await store.getConversationById(id);
      const traveler = conversation ? await store.getTravelerById(conversation.traveler_id) : null;
      if (!alive.current || selectedNow.current !== id) return;
      setThread(messages);
      setSelectedRecord(conversation ? { conversation, traveler, property: null } : null);
      const last = messages.at(-1);
      if (last?.direction) setChannel(last.channel);
    } catch (err) {
      console.error(err);
    }
  }, []);

  // The queue's passes change the statuses of the open thread's messages (sent, retried,
  // failed with a reason): the thread is read again with the list, not only on selection.
  const refreshThread = useCallback(async () => {
    const id = selectedNow.current;
    if (id === null) return;
    try {
      const messages = await commsStore().getMessages(id);
      if (alive.current && selectedNow.current === id) setThread(messages);
    } catch (err) {
      console.error(err);
    }
  }, []);
  const onDataChanged = useCallback(() => {
    void reload();
    void refreshThread();
  }, [reload, refreshThread]);
  useDataRefresh(onDataChanged, ALL);

  // Arrival from another page: "?search=<id>" or the state {travelerId}, each handled once.
  useEffect(() => {
    const params = new URLSearchParams(location.search);
    const wanted = params.get('search');
    const state = location.state as { travelerId?: unknown } | null;
    const travelerId = typeof state?.travelerId === 'string' ? state.travelerId : null;
    if (wanted === null && travelerId === null) return;
    if (handledArrival.current === location.key) return;
    handledArrival.current = location.key;
    params.delete('search');
    const query = params.toString();
    void navigate(
      { pathname: location.pathname, search: query ? `?${query}` : '' },
      { replace: true, state: null },
    );
    if (wanted !== null) {
      // eslint-disable-next-line react-hooks/set-state-in-effect -- the arrival selects once
      void select(wanted);
      return;
    }
    void (async () => {
      const store = commsStore();
      let conversation = await store.getConversationByTravelerId(travelerId!);
      if (!conversation) {
        const traveler = await store.getTravelerById(travelerId!);
        if (!traveler) return;
        const at = Date.now();
        conversation = {
          id: crypto.randomUUID(),
          traveler_id: traveler.id,
          property_id: activePropertyId(),
          subject: `Chat con ${traveler.nombre ?? ''}`,
          status: 'OPEN',
          last_message_at: at,
          last_message_preview: 'Conversación iniciada',
          unread_count: 0,
          tags_json: '[]',
          created_at: at,
          updated_at: at,
          last_message_direction: 'OUTBOUND',
        };
        await store.saveConversation(conversation);
        void reload();
      }
      if (alive.current) await select(conversation.id);
    })().catch((err: unknown) => console.error(err));
  }, [location, navigate, reload, select]);

  const visible = useMemo(() => filterRows(rows, search), [rows, search]);
  const listed = rows.find((r) => r.conversation.id === selectedId) ?? null;
  const selected = listed ?? (selectedRecord?.conversation.id === selectedId ? selectedRecord : null);
  const windowOpen = isWindowOpen(selected?.conversation, now);

  const closeDialog = () => {
    // A template not sent is forgotten: the next send is what the composer shows.
    setDialogOpen(false);
    setTemplate(null);
    setValues([]);
  };

  async function send(chosen?: { template: WhatsAppTemplate; values: string[] }) {
    if (!selected) return;
    const conversation = selected.conversation;
    const at = Date.now();
    if (!chosen) {
      if (channel === 'WHATSAPP' && !isWindowOpen(conversation, at)) {
        await alertAsync('Ventana de 24h cerrada. Debes usar una plantilla de WhatsApp.');
        setDialogOpen(true);
        return;
      }
      if (text.trim() === '') return;
    }
    const body = chosen ? fillTemplate(templateBody(chosen.template), chosen.values) : text;
    const message: Message = {
      id: crypto.randomUUID(),
      conversation_id: conversation.id,
      account_id: accountFor(accounts, channel),
      direction: 'OUTBOUND',
      channel,
      status: 'PENDING',
      body,
      content_type: chosen ? 'template' : 'text/plain',
      metadata_json: chosen ? templateMetadata(chosen.template, chosen.values) : null,
      created_at: at,
      retry_count: 0,
      last_attempt_at: 0,
    };
    const typed = text;
    setThread((t) => [...t, message]);
    setText('');
    setTemplate(null);
    setValues([]);
    setSuggestions(null);
    const store = commsStore();
    try {
      await store.saveMessage(message);
    } catch (err) {
      // Not queued: the bubble goes and what was typed comes back.
      console.error(err);
      if (!alive.current) return;
      setThread((t) => t.filter((m) => m.id !== message.id));
      if (!chosen) setText((now) => now || typed);
      return;
    }
    if (listed) {
      const updated: Conversation = {
        ...listed.conversation,
        last_message_at: at,
        last_message_preview: firstChars(body, 50),
        last_message_direction: 'OUTBOUND',
        status: 'OPEN',
      };
      await store.saveConversation(updated).catch((err: unknown) => console.error(err));
      void reload();
    }
    pushQueue();
  }

  const retry = useCallback(async (message: Message) => {
    const again: Message = { ...message, status: 'PENDING', retry_count: 0, error_message: null };
    try {
      await commsStore().saveMessage(again);
    } catch (err) {
      console.error(err);
      return;
    }
    if (alive.current) setThread((t) => t.map((m) => (m.id === message.id ? again : m)));
    notifyDataChanged('all');
    pushQueue();
  }, []);

  async function suggest() {
    if (thinkingNow.current || !selected) return;
    thinkingNow.current = true;
    setThinking(true);
    const last = thread.at(-1)?.body;
    const name = selected.traveler?.nombre;
    let wifiKey: string | null = null;
    try {
      const place = selected.conversation.property_id || activePropertyId();
      wifiKey = (await commsStore().getAiFactsForContext(place, null))[WIFI_KEY_FACT] ?? null;
    } catch (err) {
      console.error(err);
    }
    await new Promise((r) => setTimeout(r, THINKING_MS));
    thinkingNow.current = false;
    if (!alive.current) return;
    setThinking(false);
    setSuggestions(suggestReplies(last, name, wifiKey));
  }

  async function newChat() {
    try {
      const store = commsStore();
      const travelers = await store.getTravelers();
      const first = travelers[0];
      if (!first) {
        await alertAsync('Crea un viajero primero');
        return;
      }
      const at = Date.now();
      const conversation: Conversation = {
        id: crypto.randomUUID(),
        traveler_id: first.id,
        property_id: activePropertyId(),
        subject: 'Nueva consulta',
        status: 'OPEN',
        last_message_at: at,
        last_message_preview: 'Hola, me interesa el apartamento...',
        unread_count: 1,
        tags_json: '[]',
        created_at: at,
        updated_at: at,
        last_message_direction: 'INBOUND',
      };
      await store.saveConversation(conversation);
      await reload();
      await select(conversation.id);
    } catch (err) {
      console.error(err);
    }
  }

  const initial = Array.from(selected?.traveler?.nombre ?? '')[0] ?? 'U';

  return (
    <section
      data-page="Communications"
      className="-mx-4 -mt-4 -mb-28 flex h-[calc(100dvh-4rem)] min-h-[26rem] overflow-hidden bg-white md:-mx-8 md:-mt-8 md:h-[100dvh]"
    >
      <div
        className={`${threadShown ? 'hidden md:flex' : 'flex'} w-full flex-col border-r border-slate-200 md:w-80 md:shrink-0 lg:w-96`}
      >
        <ConversationList
          rows={visible}
          selectedId={selectedId}
          filter={filter}
          search={search}
          online={online}
          now={now}
          onFilter={setFilter}
          onSearch={setSearch}
          onSelect={select}
          onNewChat={() => void newChat()}
          onAccounts={() => setShowAccounts(true)}
        />
      </div>
      <div className={`${threadShown ? 'flex' : 'hidden md:flex'} min-w-0 flex-1 flex-col`}>
        {selected ? (
          <>
            <ThreadHeader
              row={selected}
              channel={channel}
              windowOpen={windowOpen}
              onBack={() => setThreadShown(false)}
            />
            <Thread messages={thread} initial={initial} now={now} onRetry={retry} />
            {suggestions && (
              <SuggestionsPanel
                suggestions={suggestions}
                onChoose={(t) => {
                  setText(t);
                  setSuggestions(null);
                }}
                onClose={() => setSuggestions(null)}
              />
            )}
            {repliesOpen && (
              <SavedRepliesPanel
                replies={replies}
                onChoose={(body) => {
                  setText(body);
                  setRepliesOpen(false);
                }}
                onClose={() => setRepliesOpen(false)}
              />
            )}
            <Composer
              channel={channel}
              windowClosed={!windowOpen}
              text={text}
              thinking={thinking}
              onChannel={setChannel}
              onText={setText}
              onSend={() => void send()}
              onSuggest={() => void suggest()}
              onSavedReplies={() => setRepliesOpen((v) => !v)}
              onReopen={() => setDialogOpen(true)}
            />
          </>
        ) : (
          <div className="flex flex-1 items-center justify-center bg-slate-50 text-sm text-slate-400">
            Selecciona una conversación
          </div>
        )}
      </div>
      {dialogOpen && (
        <TemplateDialog
          templates={templates}
          chosen={template}
          values={values}
          onChoose={setTemplate}
          onValues={setValues}
          onSend={() => {
            if (!template) return;
            setDialogOpen(false);
            void send({ template, values });
          }}
          onClose={closeDialog}
        />
      )}
      {showAccounts && (
        <AccountsScreen
          accounts={accounts}
          providers={providers}
          form={form}
          setForm={setForm}
          onReload={reload}
          onClose={() => setShowAccounts(false)}
        />
      )}
    </section>
  );
}
