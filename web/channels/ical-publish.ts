import { logger, type SQLiteStore } from '../store';
import { channelWorkerAdminKey, channelWorkerUrl } from './config';
import { icalExporter, type ICalExporter } from './ical-export';
import { channelProject } from './ports';

export const ICAL_AUTO_PUBLISH_EVENT = 'varnelo:ical-auto-publish';
export const AUTO_PUBLISH_DELAY_MS = 5_000;
export const PUBLISH_TIMEOUT_MS = 20_000;
export const MISSING_ADMIN_KEY =
  'Falta la clave de administrador del servidor de calendarios: configúrala para publicar.';

export type PublishResult = { success: true; url: string } | { success: false; error: string };

type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

export interface ICalPublisherDeps {
  store?: () => SQLiteStore;
  exporter?: ICalExporter;
  fetch?: FetchLike;
  workerUrl?: () => string;
  adminKey?: () => string;
  timeoutMs?: number;
}

function activeProjectId(): string {
  try {
    return globalThis.localStorage?.getItem('active_project_id') || 'default';
  } catch {
    return 'default';
  }
}

function errorOfBody(status: number, text: string): string {
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return 'Error desconocido';
  }
  if (body && typeof body === 'object' && 'error' in body) return String((body as { error: unknown }).error);
  return `Error ${String(status)}: ${text.slice(0, 100)}`;
}

/** Publishes apartments' feeds to the channel-manager worker, and re-publishes after saves. */
export class ICalPublisher {
  readonly _debounceTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private listening = false;

  constructor(private readonly deps: ICalPublisherDeps = {}) {}

  private store(): SQLiteStore {
    return (this.deps.store ?? (() => channelProject().store()))();
  }

  private adminKey(): string {
    return (this.deps.adminKey ?? channelWorkerAdminKey)();
  }

  async publishApartment(apartmentId: string): Promise<PublishResult> {
    try {
      const store = this.store();
      const apartment = await store.getApartment(apartmentId);
      if (!apartment) throw new Error('Apartment not found');
      const adminKey = this.adminKey();
      if (!adminKey) return { success: false, error: MISSING_ADMIN_KEY };
      const icsText = await (this.deps.exporter ?? icalExporter).generateForUnit(apartmentId);
      const eventCount = icsText.split('BEGIN:VEVENT').length - 1;
      const request: Record<string, string> = { project_id: activeProjectId(), unit_id: apartmentId };
      if (apartment.ical_export_token) request.token = apartment.ical_export_token;
      request.icsText = icsText;
      const url = `${(this.deps.workerUrl ?? channelWorkerUrl)()}/ical/publish`;
      const res = await (this.deps.fetch ?? fetch)(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Admin-Key': adminKey },
        body: JSON.stringify(request),
        signal: AbortSignal.timeout(this.deps.timeoutMs ?? PUBLISH_TIMEOUT_MS),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(errorOfBody(res.status, text));
      const answer = JSON.parse(text) as { token?: unknown; publicUrl?: unknown };
      const token = typeof answer.token === 'string' ? answer.token : '';
      const publicUrl = typeof answer.publicUrl === 'string' ? answer.publicUrl : '';
      // Read again: an edit made while the request was out must survive the save.
      const fresh = await store.getApartment(apartmentId);
      if (!fresh) throw new Error('Apartment not found');
      await store.saveApartment({
        ...fresh,
        ical_export_token: token,
        ical_out_url: publicUrl,
        ical_last_publish: Date.now(),
        ical_event_count: eventCount,
      });
      return { success: true, url: publicUrl };
    } catch (err) {
      logger.error('[iCalExport] Publish failed:', err instanceof Error ? err.message : String(err));
      return { success: false, error: err instanceof Error ? err.message : String(err) };
    }
  }

  /** Re-publishes an apartment published before, 5 s after the last request for it. */
  async triggerAutoPublish(apartmentId: string): Promise<void> {
    if (!this.adminKey()) return;
    const apartment = await this.store().getApartment(apartmentId);
    if (!apartment?.ical_export_token) return;
    const pending = this._debounceTimers.get(apartmentId);
    if (pending !== undefined) clearTimeout(pending);
    this._debounceTimers.set(
      apartmentId,
      setTimeout(() => {
        this._debounceTimers.delete(apartmentId);
        console.log(`[iCalExport] Auto-publishing apartment ${apartmentId}...`);
        void this.publishApartment(apartmentId);
      }, AUTO_PUBLISH_DELAY_MS),
    );
  }

  /** Listens, for the life of the page, for the requests confirmed booking saves raise. */
  listen(target: EventTarget | undefined = globalThis.window): void {
    if (this.listening || !target) return;
    this.listening = true;
    target.addEventListener(ICAL_AUTO_PUBLISH_EVENT, (event) => {
      const id = (event as CustomEvent<{ apartmentId?: string | null } | null>).detail?.apartmentId;
      if (id)
        void this.triggerAutoPublish(id).catch((err: unknown) =>
          logger.error('[iCalExport] Auto-publish failed:', err),
        );
    });
  }
}

export const icalPublisher = new ICalPublisher();
