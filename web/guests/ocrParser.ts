// Reading an identity document's photo on the device: the picture is turned black and white,
// the OCR engine (its worker, core and language data all served by the app itself) reads its
// text, and the identity fields are taken from that text. Nothing leaves the device.
import { parseDocumentText, type DocumentScanResult } from './mrz';

export {
  parseDocumentText,
  normalizeMrzLine,
  mrzDateToIso,
  type DocumentScanResult,
  type ReviewNotes,
} from './mrz';

export type ScanImage = string | Blob | ArrayBuffer | Uint8Array;

/** Where the engine's files are. A path left out takes the engine's own default. */
export interface OcrFilePaths {
  workerPath?: string;
  corePath?: string;
  langPath?: string;
}

/** The part of the OCR engine a scan uses. */
export interface OcrWorker {
  recognize(image: ScanImage): Promise<{ data: { text?: string | null } }>;
  terminate(): Promise<unknown>;
}

export interface OcrEngine {
  createWorker(langs: string, oem: number, options: Record<string, unknown>): Promise<OcrWorker>;
}

interface EngineMessage {
  status?: string;
  progress?: number;
}

const APP_FILES: OcrFilePaths = {
  workerPath: '/tesseract/worker.min.js',
  corePath: '/tesseract/tesseract-core.wasm.js',
  langPath: '/tesseract',
};
let files: OcrFilePaths = { ...APP_FILES };

/** Points the engine at other files (Node tests read Debian's language folder). */
export function configureOcrFiles(paths: OcrFilePaths): void {
  files = { ...paths };
}

const LSTM_ONLY = 1;

let loadEngine = async (): Promise<OcrEngine> => {
  const mod = (await import('tesseract.js')) as unknown as OcrEngine & { default?: OcrEngine };
  return typeof mod.createWorker === 'function' ? mod : mod.default!;
};

/** Replaces the OCR engine (tests). */
export function setOcrEngine(loader: () => Promise<OcrEngine>): void {
  loadEngine = loader;
}

function dataUrlBytes(url: string): Blob | null {
  const match = /^data:([^;,]*)(;base64)?,(.*)$/s.exec(url);
  if (!match) return null;
  const body = match[2] ? atob(match[3]!) : decodeURIComponent(match[3]!);
  const bytes = new Uint8Array(body.length);
  for (let i = 0; i < body.length; i++) bytes[i] = body.charCodeAt(i);
  return new Blob([bytes], { type: match[1] || 'application/octet-stream' });
}

async function asBlob(image: ScanImage): Promise<Blob> {
  if (image instanceof Blob) return image;
  if (typeof image === 'string') return dataUrlBytes(image) ?? (await (await fetch(image)).blob());
  return new Blob([image instanceof Uint8Array ? new Uint8Array(image) : image]);
}

/**
 * The picture in pure black and white (Rec. 709 luminance, 128 and up white) as a PNG data
 * URL. Without a drawing surface (Node) the picture goes on as it was given; a picture that
 * cannot be decoded rejects.
 */
export async function binarizeForOcr(image: ScanImage): Promise<ScanImage> {
  if (typeof createImageBitmap !== 'function' || typeof document === 'undefined') return image;
  const bitmap = await createImageBitmap(await asBlob(image));
  try {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) return image;
    ctx.drawImage(bitmap, 0, 0);
    const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height);
    const d = pixels.data;
    for (let i = 0; i < d.length; i += 4) {
      const y = 0.2126 * d[i]! + 0.7152 * d[i + 1]! + 0.0722 * d[i + 2]!;
      const v = y >= 128 ? 255 : 0;
      d[i] = v;
      d[i + 1] = v;
      d[i + 2] = v;
    }
    ctx.putImageData(pixels, 0, 0);
    return canvas.toDataURL('image/png');
  } finally {
    bitmap.close();
  }
}

/**
 * Runs `start` noting every page worker it creates at once. The engine creates its worker
 * before its first await, and when its language data cannot be loaded it never hands that
 * worker back: this is how such a worker is still ended.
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

const describeError = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * Reads a document's photo: black and white, one OCR worker for this call only (ended in
 * every case), then its fields. Progress goes from 0 to 1 while text is recognised.
 */
export async function scanDocument(
  image: ScanImage,
  onProgress: (share: number) => void,
): Promise<DocumentScanResult> {
  const spawned: { terminate(): void }[] = [];
  let worker: OcrWorker | null = null;
  try {
    const prepared = await binarizeForOcr(image);
    const engine = await loadEngine();
    // The engine reports some failures (a missing language file) only here.
    let failEngine: (error: unknown) => void = () => {};
    const engineFailed = new Promise<never>((_, reject) => {
      failEngine = reject;
    });
    engineFailed.catch(() => {});
    const creating = noteWorkers(spawned, () =>
      engine.createWorker('spa+eng', LSTM_ONLY, {
        ...files,
        gzip: false,
        cacheMethod: 'none',
        workerBlobURL: false,
        logger: (m: EngineMessage) => {
          if (m.status === 'recognizing text' && typeof m.progress === 'number') onProgress(m.progress);
        },
        errorHandler: (error: unknown) => failEngine(error),
      }),
    );
    worker = await Promise.race([creating, engineFailed]);
    const { data } = await Promise.race([worker.recognize(prepared), engineFailed]);
    return parseDocumentText(data.text ?? '');
  } catch (error) {
    // The error only: the picture's text and fields are guest data.
    console.error('[OCR] Document scan failed:', describeError(error));
    throw error instanceof Error ? error : new Error(`OCR: ${describeError(error)}`);
  } finally {
    if (worker) await worker.terminate().catch(() => undefined);
    else for (const w of spawned) w.terminate();
  }
}
