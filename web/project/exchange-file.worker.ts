// Parses a JSON exchange file away from the page's thread and hands its lists out in
// stretches: a file of a hundred thousand rows is parsed here in a second or more, which the
// page would spend frozen.
import { fileHead, parsedFile, type FileReply, type FileRequest } from './exchange-file-parse';

let file: Record<string, unknown> | null = null;

self.onmessage = async (event: MessageEvent<FileRequest>) => {
  const request = event.data;
  let reply: FileReply;
  try {
    if ('source' in request) {
      const text = typeof request.source === 'string' ? request.source : await request.source.text();
      file = parsedFile(text);
      reply = { ok: true, head: fileHead(file) };
    } else {
      const list = file?.[request.key];
      reply = {
        ok: true,
        rows: Array.isArray(list) ? list.slice(request.from, request.from + request.count) : [],
      };
    }
  } catch (err) {
    reply = { ok: false, message: err instanceof Error ? err.message : String(err) };
  }
  self.postMessage(reply);
};

// the page tells a worker that never started from one that failed while parsing
self.postMessage({ ready: true } satisfies FileReply);
