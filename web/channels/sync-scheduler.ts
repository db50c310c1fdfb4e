import { afterPageShown, logger, notifyDataChanged, pageTurns, withSignalsHeld } from '../store';
import { isOnline } from './config';
import { announcePassEnd, tellPassEnd } from './pass-end';
import { channelOnline, channelProject, type ChannelProjectPort, type OnlinePort } from './ports';
import { syncEngine, type SyncEngine } from './sync-engine';

export const SYNC_INTERVAL_KEY = 'varnelo_sync_interval';
export type SyncInterval = number | 'MANUAL';

const DEFAULT_MINUTES = 60;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored interval: "MANUAL", a positive whole number of minutes, else the default. */
export function readStoredInterval(text: string | null | undefined): SyncInterval {
  if (text === null || text === undefined) return DEFAULT_MINUTES;
  if (text === 'MANUAL') return 'MANUAL';
  return /^\s*\d+\s*$/.test(text) && Number(text) > 0 ? Number(text) : DEFAULT_MINUTES;
}

export interface SyncSchedulerDeps {
  engine?: Pick<SyncEngine, 'syncApartment'>;
  project?: () => ChannelProjectPort;
  online?: () => OnlinePort;
  isOnline?: () => boolean;
}

/** Runs every apartment's channel sync at a fixed interval, or only on demand. */
export class SyncScheduler {
  private static instance: SyncScheduler | null = null;
  private intervalMinutes: SyncInterval;
  private timerId: ReturnType<typeof setInterval> | null = null;
  private isRunning = false;
  private pass: Promise<void> | null = null;
  private readonly passEnded = new Set<() => void>();
  private readonly engine: Pick<SyncEngine, 'syncApartment'>;
  private readonly project: () => ChannelProjectPort;
  private readonly online: () => boolean;

  static getInstance(): SyncScheduler {
    SyncScheduler.instance ??= new SyncScheduler();
    return SyncScheduler.instance;
  }

  constructor(deps: SyncSchedulerDeps = {}) {
    this.engine = deps.engine ?? syncEngine;
    this.project = deps.project ?? channelProject;
    this.online = deps.isOnline ?? isOnline;
    this.intervalMinutes = readStoredInterval(storage()?.getItem(SYNC_INTERVAL_KEY));
    (deps.online ?? channelOnline)().subscribe((up) => {
      if (up && this.intervalMinutes !== 'MANUAL') this.start();
      else this.stop();
    });
  }

  getInterval(): SyncInterval {
    return this.intervalMinutes;
  }

  setInterval(minutes: SyncInterval): void {
    this.intervalMinutes = minutes === 'MANUAL' ? 'MANUAL' : readStoredInterval(String(minutes));
    try {
      storage()?.setItem(SYNC_INTERVAL_KEY, String(this.intervalMinutes));
    } catch {
      // not kept across reloads; the interval still applies now
    }
    this.stop();
    if (this.intervalMinutes !== 'MANUAL') this.start();
  }

  start(): void {
    if (this.isRunning || this.intervalMinutes === 'MANUAL') return;
    const minutes = this.intervalMinutes;
    void this.processQueue();
    this.timerId = setInterval(() => void this.processQueue(), minutes * 60 * 1000);
    this.isRunning = true;
    logger.info(`Sync Scheduler Started: Every ${String(minutes)} min`);
  }

  stop(): void {
    if (this.timerId !== null) clearInterval(this.timerId);
    this.timerId = null;
    this.isRunning = false;
  }

  get running(): boolean {
    return this.isRunning;
  }

  triggerNow(): Promise<void> {
    return this.processQueue();
  }

  /** Called after each pass, whatever started it; returns the unsubscribe. */
  onPassEnd(listener: () => void): () => void {
    this.passEnded.add(listener);
    return () => this.passEnded.delete(listener);
  }

  /** One automated pass over every apartment; a pass asked for while one runs joins it. */
  processQueue(): Promise<void> {
    // The pass's signals reach the pages once, when it ends.
    this.pass ??= withSignalsHeld(() => this.runPass()).finally(() => {
      this.pass = null;
      tellPassEnd(this.passEnded);
      announcePassEnd();
    });
    return this.pass;
  }

  private async runPass(): Promise<void> {
    const project = this.project();
    if (!this.online() || !project.isProjectLoaded() || project.currentMode() === 'demo') return;
    let apartments: { id: string }[];
    try {
      apartments = await project.store().getAllApartments();
    } catch (err) {
      logger.error('Auto-Sync Error:', err);
      return;
    }
    const turn = pageTurns();
    // Each apartment's sync signals what it changed; one that failed may have written part.
    let failed = false;
    for (const apartment of apartments) {
      await turn();
      // a page being shown goes first
      await afterPageShown();
      try {
        await this.engine.syncApartment(apartment.id, { isAutomated: true });
      } catch (err) {
        failed = true;
        logger.error(`Auto-Sync Error Apt ${apartment.id}:`, err);
      }
    }
    if (failed) notifyDataChanged('all');
  }
}
