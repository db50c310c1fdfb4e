import { formatDayForUser, getUserDateFormat, setUserDateFormat, type SQLiteStore } from '../store';

export type { UserDateFormat } from '../store';

const pad = (n: number) => String(n).padStart(2, '0');

/** Writes dates in the format of the user settings (`date_format`). */
export class DateFormatService {
  /** The one format every screen writes days in (kept by the store room). */
  get currentFormat(): string {
    return getUserDateFormat();
  }
  set currentFormat(format: string) {
    setUserDateFormat(format);
  }

  /** Takes the format from the open project's settings; a failure keeps the current one. */
  async initDateFormat(store: SQLiteStore | null | undefined): Promise<void> {
    try {
      if (!store) return;
      const settings = await store.getSettings();
      const format = settings?.date_format;
      if (typeof format === 'string' && format) this.currentFormat = format;
    } catch (err) {
      console.warn('Error loading date format:', err);
    }
  }

  getUserDateFormat(): string {
    return this.currentFormat;
  }

  formatDateForUser(date: string | null | undefined): string {
    return formatDayForUser(date, this.currentFormat);
  }

  /** The local day in the user's format, a blank and the local time as HH:MM. */
  formatTimestampForUser(ms: number | null | undefined): string {
    if (!ms) return '';
    const t = new Date(ms);
    const day = `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())}`;
    return `${this.formatDateForUser(day)} ${pad(t.getHours())}:${pad(t.getMinutes())}`;
  }

  formatRangeForUser(from: string | null | undefined, to: string | null | undefined): string {
    return `${this.formatDateForUser(from)} → ${this.formatDateForUser(to)}`;
  }
}

export const dateFormatService = new DateFormatService();
