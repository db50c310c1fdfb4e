// Database bytes across the host bridge: standard Base64 with "=" padding.

const SLICE = 32_768;

export function bytesToBase64(bytes: Uint8Array): string {
  // The binary text is built in slices (argument-count limits); it is encoded once, so no
  // padding lands in the middle.
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    parts.push(String.fromCharCode(...bytes.subarray(i, i + SLICE)));
  }
  return btoa(parts.join(''));
}

const CANONICAL = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

export function base64ToBytes(text: string): Uint8Array {
  if (typeof text !== 'string' || !CANONICAL.test(text)) throw new Error('Base64 inválido');
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}
