// A JSON exchange file opened for import: parsed in a worker where the page can start one, its
// lists then fetched in stretches, so neither the parse nor the rows ever hold the page long.
// Elsewhere (tests, a page without workers) it is parsed in place.
import {
  fileHead,
  parsedFile,
  type ExchangeFileHead,
  type FileReply,
  type FileRequest,
} from './exchange-file-parse';

export type { ExchangeFileHead } from './exchange-file-parse';

export interface ExchangeFile {
  readonly head: ExchangeFileHead;
  /** Elements `from` to `from + count` of the top-level list `key` (fewer at its end). */
  rows(key: string, from: number, count: number): Promise<unknown[]>;
  /** Lets the parsed file go. */
  close(): void;
}

export function isExchangeFile(value: unknown): value is ExchangeFile {
  return typeof value === 'object' && value !== null && 'head' in value && 'rows' in value;
}

function parsedInPlace(text: string): ExchangeFile {
  let file: Record<string, unknown> | null = parsedFile(text);
  return {
    head: fileHead(file),
    rows: async (key, from, count) => {
      const list = file?.[key];
      return Array.isArray(list) ? list.slice(from, from + count) : [];
    },
    close: () => void (file = null),
  };
}

/** One request at a time to the parsing worker; replies in the order asked. */
class WorkerFile implements ExchangeFile {
  private waiting: Array<(reply: FileReply) => void> = [];
  private chain: Promise<unknown> = Promise.resolve();
  head!: ExchangeFileHead;
  /** The worker's script ran: a failure after it is the file's, not the worker's. */
  started = false;

  constructor(private readonly worker: Worker) {
    worker.onmessage = (event: MessageEvent<FileReply>) => {
      if ('ready' in event.data) return void (this.started = true);
      this.waiting.shift()?.(event.data);
    };
    const fail = (message: string) => {
      for (const resolve of this.waiting.splice(0)) resolve({ ok: false, message });
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fail(event.message || 'El archivo no se pudo leer');
    };
    worker.onmessageerror = () => fail('El archivo no se pudo leer');
  }

  ask(request: FileRequest): Promise<FileReply> {
    const reply = this.chain.then(
      () =>
        new Promise<FileReply>((resolve) => {
          this.waiting.push(resolve);
          this.worker.postMessage(request);
        }),
    );
    this.chain = reply;
    return reply;
  }

  async rows(key: string, from: number, count: number): Promise<unknown[]> {
    const reply = await this.ask({ key, from, count });
    if ('ready' in reply || !reply.ok)
      throw new Error('ready' in reply ? 'respuesta inesperada' : reply.message);
    if (!('rows' in reply)) throw new Error('respuesta inesperada');
    return reply.rows;
  }

  close(): void {
    this.worker.terminate();
    for (const resolve of this.waiting.splice(0)) resolve({ ok: false, message: 'Archivo cerrado' });
  }
}

function startWorker(): Worker | null {
  if (typeof Worker !== 'function') return null;
  try {
    return new Worker(new URL('./exchange-file.worker.ts', import.meta.url), { type: 'module' });
  } catch (err) {
    console.warn('[Import] no worker, parsing in the page:', err);
    return null;
  }
}

/** Opens `source` (the file's text, or the file itself); fails with the parser's message. */
export async function readExchangeFile(source: string | Blob): Promise<ExchangeFile> {
  const worker = startWorker();
  if (!worker) return parsedInPlace(typeof source === 'string' ? source : await source.text());
  const file = new WorkerFile(worker);
  const reply = await file.ask({ source });
  if ('ready' in reply || !reply.ok || !('head' in reply)) {
    file.close();
    if (!file.started) {
      console.warn('[Import] the worker did not start, parsing in the page');
      return parsedInPlace(typeof source === 'string' ? source : await source.text());
    }
    throw new Error('ready' in reply || reply.ok ? 'respuesta inesperada' : reply.message);
  }
  file.head = reply.head;
  return file;
}
