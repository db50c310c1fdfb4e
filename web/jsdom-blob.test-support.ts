// jsdom's Blob is a plain script object: structuredClone (so the in-memory IndexedDB) turns it
// into an empty object without a word, and it has no arrayBuffer(). A browser's Blob clones
// with its bytes and reads them back; this gives jsdom's the same, through jsdom's own slice()
// and FileReader. Node's own Blob (tests without jsdom) needs none of it.

type Clone = typeof structuredClone;

/** A copy of `value` in which every Blob is a Blob with the same bytes and type. */
function cloneKeepingBlobs(value: unknown, native: Clone, seen: Map<object, unknown>): unknown {
  if (typeof value !== 'object' || value === null) return native(value);
  if (seen.has(value)) return seen.get(value);
  if (value instanceof File) {
    const copy = new File([value], value.name, { type: value.type, lastModified: value.lastModified });
    seen.set(value, copy);
    return copy;
  }
  if (value instanceof Blob) {
    const copy = value.slice(0, value.size, value.type);
    seen.set(value, copy);
    return copy;
  }
  if (Array.isArray(value)) {
    const copy: unknown[] = [];
    seen.set(value, copy);
    for (const item of value) copy.push(cloneKeepingBlobs(item, native, seen));
    return copy;
  }
  if (Object.getPrototypeOf(value) === Object.prototype) {
    const copy: Record<string, unknown> = {};
    seen.set(value, copy);
    for (const [key, item] of Object.entries(value)) copy[key] = cloneKeepingBlobs(item, native, seen);
    return copy;
  }
  const copy = native(value);
  seen.set(value, copy);
  return copy;
}

/** Makes jsdom's Blob clone and read as a browser's does; nothing where Blob already does. */
export function makeBlobsCloneable(): void {
  if (typeof Blob === 'undefined') return;
  if (!Blob.prototype.arrayBuffer) {
    Object.defineProperty(Blob.prototype, 'arrayBuffer', {
      configurable: true,
      writable: true,
      value(this: Blob): Promise<ArrayBuffer> {
        return new Promise((resolve, reject) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result as ArrayBuffer);
          reader.onerror = () => reject(reader.error ?? new Error('Blob read failed'));
          reader.readAsArrayBuffer(this);
        });
      },
    });
  }
  const native = globalThis.structuredClone;
  if (native(new Blob(['x'])) instanceof Blob) return;
  globalThis.structuredClone = ((value: unknown, options?: StructuredSerializeOptions) =>
    options?.transfer?.length
      ? native(value, options)
      : cloneKeepingBlobs(value, native, new Map())) as Clone;
}
