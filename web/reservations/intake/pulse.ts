// A Booking.com Pulse screenshot read on the device: Tesseract with the Spanish data, every
// file from the app's own /tesseract/ folder; the text's fields are read by `parsePulseText`.
import { AMOUNT_TOKEN, parseAmount } from './amounts';

export type Currency = 'EUR' | 'USD' | 'GBP';

export interface PulseResult {
  raw_text: string;
  locator?: string;
  total_price?: number;
  currency?: Currency;
  guest_name?: string;
  pax_adults?: number;
  pax_children?: number;
}

export function mapSymbolToCurrency(text: string): Currency {
  const t = text.toUpperCase();
  if (t.includes('€') || t.includes('EUR')) return 'EUR';
  if (t.includes('$') || t.includes('USD')) return 'USD';
  if (t.includes('£') || t.includes('GBP')) return 'GBP';
  return 'EUR';
}

const LOCATOR = /\d{4}[. ]?\d{3}[. ]?\d{3}/;
const HASH_LOCATOR = /#\s*(\d{8,12})/;
const MARK = String.raw`(?:€|EUR|\$|USD)`;
const AMOUNT_AFTER = new RegExp(String.raw`(${AMOUNT_TOKEN})\s*(${MARK})`, 'i');
const AMOUNT_BEFORE = new RegExp(String.raw`(${MARK})\s*(${AMOUNT_TOKEN})`, 'i');
const RESERVA_DE = /Reserva de[ \t]*([A-Za-z \t]{5,40})/;
const HUESPED = /Huésped:?[ \t]*([A-Za-z \t]{5,40})/;

/** The fields a screenshot's text gives; a field not found is left out. */
export function parsePulseText(raw_text: string): PulseResult {
  const result: PulseResult = { raw_text };
  const locator = LOCATOR.exec(raw_text)?.[0] ?? HASH_LOCATOR.exec(raw_text)?.[1];
  if (locator) result.locator = locator.replace(/[. ]/g, '');
  const after = AMOUNT_AFTER.exec(raw_text);
  const before = after ? null : AMOUNT_BEFORE.exec(raw_text);
  const [amount, mark] = after ? [after[1]!, after[2]!] : before ? [before[2]!, before[1]!] : [];
  if (amount && mark) {
    result.total_price = parseAmount(amount);
    result.currency = mapSymbolToCurrency(mark);
  }
  const guest = (RESERVA_DE.exec(raw_text) ?? HUESPED.exec(raw_text))?.[1]?.trim();
  if (guest) result.guest_name = guest;
  const adults = /(\d+)\s*(?:adulto|adults)/i.exec(raw_text);
  if (adults) result.pax_adults = Number(adults[1]);
  const children = /(\d+)\s*(?:niño|children)/i.exec(raw_text);
  if (children) result.pax_children = Number(children[1]);
  return result;
}

/** The part of the OCR engine a read uses. */
export interface PulseOcrWorker {
  recognize(image: string): Promise<{ data: { text?: string | null } }>;
  terminate(): Promise<unknown>;
}
export interface PulseOcrEngine {
  createWorker(langs: string, oem: number, options: Record<string, unknown>): Promise<PulseOcrWorker>;
}

// Every path explicit and local: the engine's own defaults point at a public CDN.
export const OCR_PATHS = {
  workerPath: '/tesseract/worker.min.js',
  corePath: '/tesseract/tesseract-core.wasm.js',
  langPath: '/tesseract',
} as const;

const LSTM_ONLY = 1;

/**
 * Runs `start` noting the page workers it creates at once: the engine creates its worker before
 * its first await and never hands it back when a file cannot be loaded, so it is ended here.
 */
function noteWorkers<T>(spawned: { terminate(): void }[], start: () => Promise<T>): Promise<T> {
  const Original = globalThis.Worker;
  if (typeof Original !== 'function') return start();
  globalThis.Worker = class extends Original {
    constructor(...args: ConstructorParameters<typeof Worker>) {
      super(...args);
      spawned.push(this);
    }
  };
  try {
    return start();
  } finally {
    globalThis.Worker = Original;
  }
}

async function tesseractEngine(): Promise<PulseOcrEngine> {
  const mod = (await import('tesseract.js')) as unknown as PulseOcrEngine & { default?: PulseOcrEngine };
  return typeof mod.createWorker === 'function' ? mod : mod.default!;
}

export class PulseOcrService {
  constructor(private readonly engine: () => Promise<PulseOcrEngine> = tesseractEngine) {}

  mapSymbolToCurrency(text: string): Currency {
    return mapSymbolToCurrency(text);
  }

  /** Reads the screenshot (a data URL); one worker per read, ended whatever happens. */
  async processPulseImage(image: string): Promise<PulseResult> {
    const engine = await this.engine();
    let fail: (error: unknown) => void = () => {};
    // the engine reports a missing file through its error handler, not the promise
    const failed = new Promise<never>((_, reject) => (fail = reject));
    failed.catch(() => {});
    let worker: PulseOcrWorker | null = null;
    const spawned: { terminate(): void }[] = [];
    try {
      const creating = noteWorkers(spawned, () =>
        engine.createWorker('spa', LSTM_ONLY, {
          ...OCR_PATHS,
          gzip: false,
          cacheMethod: 'none',
          workerBlobURL: false,
          errorHandler: (error: unknown) => fail(error),
        }),
      );
      worker = await Promise.race([creating, failed]);
      const { data } = await Promise.race([worker.recognize(image), failed]);
      return parsePulseText(data.text ?? '');
    } finally {
      if (worker) await worker.terminate().catch(() => undefined);
      else for (const w of spawned) w.terminate();
    }
  }
}

export const pulseOcrService = new PulseOcrService();
