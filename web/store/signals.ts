import { useEffect } from 'react';

export type DataEntity = 'all' | 'bookings' | 'accounting' | 'travelers' | 'marketing_templates';

export interface DataChangedDetail {
  entity: DataEntity;
  batchId?: string;
}

export const DATA_CHANGED_EVENT = 'varnelo:data-changed';

// Outside a page (tests, tools) the signal still works over a private event target.
const target: EventTarget = typeof window !== 'undefined' ? window : new EventTarget();

function dispatch(detail: DataChangedDetail): void {
  target.dispatchEvent(new CustomEvent<DataChangedDetail>(DATA_CHANGED_EVENT, { detail }));
}

// While a long piece of work holds the signals (a channel pass writes hundreds of bookings),
// each entity is told once when it lets go, and at most once a second meanwhile.
const HELD_FLUSH_MS = 1000;
let holds = 0;
const held = new Map<string, DataChangedDetail>();
let heldTimer: ReturnType<typeof setTimeout> | null = null;

function flushHeld(): void {
  if (heldTimer !== null) clearTimeout(heldTimer);
  heldTimer = null;
  const details = [...held.values()];
  held.clear();
  for (const detail of details) dispatch(detail);
}

/** Raises the data-changed signal; listeners run before this returns (unless signals are held). */
export function notifyDataChanged(entity: DataEntity = 'all', batchId?: string): void {
  const detail: DataChangedDetail = batchId === undefined ? { entity } : { entity, batchId };
  if (holds === 0) {
    dispatch(detail);
    return;
  }
  held.set(`${entity}\u0000${batchId ?? ''}`, detail);
  heldTimer ??= setTimeout(flushHeld, HELD_FLUSH_MS);
}

/**
 * Runs `work` with the data-changed signals held: the signals it raises (and any raised
 * meanwhile) reach listeners once per entity when it ends, whether it succeeds or fails.
 */
export async function withSignalsHeld<T>(work: () => Promise<T>): Promise<T> {
  holds++;
  try {
    return await work();
  } finally {
    holds--;
    if (holds === 0) flushHeld();
  }
}

/** Subscribes outside React; returns the unsubscribe function. */
export function onDataChanged(listener: (detail: DataChangedDetail) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<Partial<DataChangedDetail> | null>).detail;
    listener({ entity: detail?.entity ?? 'all', ...(detail?.batchId ? { batchId: detail.batchId } : {}) });
  };
  target.addEventListener(DATA_CHANGED_EVENT, handler);
  return () => target.removeEventListener(DATA_CHANGED_EVENT, handler);
}

export function entityMatches(entity: string, entities?: readonly string[]): boolean {
  if (!entities || entities.length === 0) return true;
  return entity === 'all' || entities.includes('all') || entities.includes(entity);
}

/**
 * A screen's subscription to the data-changed signal while it is shown. With a list, only
 * events of those entities (and "all") call back.
 */
export function useDataRefresh(
  callback: (detail: DataChangedDetail) => void,
  entities?: readonly string[],
): void {
  const key = (entities ?? []).join(',');
  useEffect(() => {
    const list = key ? key.split(',') : undefined;
    return onDataChanged((detail) => {
      if (entityMatches(detail.entity, list)) callback(detail);
    });
  }, [callback, key]);
}

// Topic registry and maintenance mode.

export interface MaintenanceModeDetail {
  enabled: boolean;
  reason: string | null;
}

const topics = new Map<string, Set<(payload: unknown) => void>>();

export function subscribeTopic<T = unknown>(topic: string, listener: (payload: T) => void): () => void {
  let set = topics.get(topic);
  if (!set) topics.set(topic, (set = new Set()));
  const fn = listener as (payload: unknown) => void;
  set.add(fn);
  return () => {
    set.delete(fn);
  };
}

export function publishTopic(topic: string, payload: unknown): void {
  for (const listener of [...(topics.get(topic) ?? [])]) listener(payload);
}

// Nothing raises maintenance mode yet; the shell still reads it for its overlay.
const maintenanceCount: number = 0;
const maintenanceReason: string | null = null;

export function isMaintenanceModeOn(): boolean {
  return maintenanceCount > 0;
}

export function getMaintenanceModeReason(): string | null {
  return maintenanceReason;
}
