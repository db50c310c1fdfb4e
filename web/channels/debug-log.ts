import { formatUserTime, logger } from '../store';
import { redactUrls, redactValue } from './redact';

export type ICalLogLevel = 'INFO' | 'WARN' | 'ERROR';
export type ICalLogStep = 'PARSE' | 'FETCH' | 'SYNC' | 'VALIDATE' | 'PROXY';

export interface ICalDebugEntry {
  timestamp: number;
  level: ICalLogLevel;
  step: ICalLogStep;
  message: string;
  details?: unknown;
}

/** Where the fetch and the parser write their entries. */
export interface ICalLogSink {
  logInfo(step: ICalLogStep, message: string, details?: unknown): void;
  logWarn(step: ICalLogStep, message: string, details?: unknown): void;
  logError(step: ICalLogStep, message: string, details?: unknown): void;
}

export const ICAL_DEBUG_LOGS_KEY = 'varnelo_ical_debug_logs';
const MEMORY_LIMIT = 200;
const STORED_LIMIT = 50;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** A short history of what the feed fetch and the parser did, kept across reloads. */
export class ICalDebugLog implements ICalLogSink {
  private entries: ICalDebugEntry[] = [];

  constructor() {
    try {
      const stored: unknown = JSON.parse(storage()?.getItem(ICAL_DEBUG_LOGS_KEY) ?? 'null');
      if (Array.isArray(stored)) this.entries = stored.slice(-MEMORY_LIMIT) as ICalDebugEntry[];
    } catch {
      this.entries = [];
    }
  }

  addLog(level: ICalLogLevel, step: ICalLogStep, message: string, details?: unknown): void {
    const entry: ICalDebugEntry = { timestamp: Date.now(), level, step, message: redactUrls(message) };
    if (details !== undefined) entry.details = redactValue(details);
    this.entries.push(entry);
    if (this.entries.length > MEMORY_LIMIT) this.entries.splice(0, this.entries.length - MEMORY_LIMIT);
    if (level === 'ERROR') logger.error(`[iCal] ${step}: ${entry.message}`, entry.details);
    try {
      storage()?.setItem(ICAL_DEBUG_LOGS_KEY, JSON.stringify(this.entries.slice(-STORED_LIMIT)));
    } catch {
      // storage full or refused: the stored copy simply stays as it was
    }
  }

  logInfo(step: ICalLogStep, message: string, details?: unknown): void {
    this.addLog('INFO', step, message, details);
  }

  logWarn(step: ICalLogStep, message: string, details?: unknown): void {
    this.addLog('WARN', step, message, details);
  }

  logError(step: ICalLogStep, message: string, details?: unknown): void {
    this.addLog('ERROR', step, message, details);
  }

  /** The entries, oldest first (a copy). */
  getLogs(): ICalDebugEntry[] {
    return [...this.entries];
  }

  clearLogs(): void {
    this.entries = [];
    try {
      storage()?.removeItem(ICAL_DEBUG_LOGS_KEY);
    } catch {
      // nothing stored to forget
    }
  }

  /** The plain-text report a user copies for support. */
  getReport(): string {
    const lines = [
      'VARNELO ICAL DEBUG REPORT',
      `Generated: ${new Date().toISOString()}`,
      `UserAgent: ${globalThis.navigator?.userAgent ?? ''}`,
      '-'.repeat(34),
      ...this.entries.map((e) => {
        const details = e.details === undefined ? '' : JSON.stringify(e.details);
        return `[${formatUserTime(e.timestamp, { seconds: true })}] [${e.level}] ${e.step}: ${e.message} ${details}`;
      }),
    ];
    return lines.join('\n') + '\n';
  }
}

/** The page's one log. */
export const icalDebugLog = new ICalDebugLog();
