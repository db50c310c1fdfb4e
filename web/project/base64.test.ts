import { describe, expect, it } from 'vitest';
import { base64PiecesForSend, base64ToBytes, bytesToBase64, hostBase64ToBytes } from './base64';

function patterned(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  let x = 0x9e3779b9;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 255;
  }
  return bytes;
}

describe('Base64 of database bytes', () => {
  // A generous limit: the size is what this checks, not the speed.
  it('round-trips a 50 MB database and agrees with the standard encoding', { timeout: 120_000 }, () => {
    // 50 MiB + 2: the last group carries one '=' of padding.
    const bytes = patterned(50 * 1024 * 1024 + 2);
    const text = bytesToBase64(bytes);
    expect(text.length).toBe(Math.ceil(bytes.length / 3) * 4);
    expect(text.endsWith('=')).toBe(true);
    const standard = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    expect(text === standard).toBe(true);
    const back = base64ToBytes(text);
    expect(back.length).toBe(bytes.length);
    expect(Buffer.compare(Buffer.from(back), Buffer.from(bytes))).toBe(0);
  });

  it.each([0, 1, 2, 3, 4, 5, 255, 256, 257])('round-trips %i bytes', (size) => {
    const bytes = patterned(size);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect([...base64ToBytes(text)]).toEqual([...bytes]);
  });

  it('decodes every alphabet character', () => {
    const all = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    expect([...base64ToBytes(all)]).toEqual([...Buffer.from(all, 'base64')]);
  });

  it.each([
    ['length not a multiple of 4', 'QUJD' + 'QQ'],
    ['one character short', 'QUJ'],
    ['three pads', 'Q==='],
    ['only pads', '===='],
    ['pad in the middle', 'QQ==QUJD'],
    ['pad before a data character', 'QU=D'],
    ['whitespace', 'QUJD\nQUJD'],
    ['space', 'QUJD QUJ'],
    ['URL-safe alphabet', 'QU-_'],
    ['character beyond Latin-1', 'QUJ\u20ac'],
    ['Latin-1 letter', 'QUJ\u00e9'],
    ['NUL', 'QUJ\u0000'],
    ['data URL prefix', 'data:application/octet-stream;base64,QUJD'],
  ])('refuses %s', (_case, text) => {
    expect(() => base64ToBytes(text)).toThrow('Base64 inválido');
  });

  it('refuses a stray character deep inside a large text', () => {
    const text = bytesToBase64(patterned(6 * 1024 * 1024));
    const at = 4_000_001;
    expect(() => base64ToBytes(text.slice(0, at) + '*' + text.slice(at + 1))).toThrow('Base64 inválido');
  });

  it('accepts the padding forms the host writes, and the empty text', () => {
    expect([...base64ToBytes('')]).toEqual([]);
    expect(new TextDecoder().decode(base64ToBytes('QQ=='))).toBe('A');
    expect(new TextDecoder().decode(base64ToBytes('QUI='))).toBe('AB');
    expect(new TextDecoder().decode(base64ToBytes('QUJD'))).toBe('ABC');
  });

  it('refuses what is not text', () => {
    expect(() => base64ToBytes(undefined as unknown as string)).toThrow('Base64 inválido');
    expect(() => base64ToBytes(42 as unknown as string)).toThrow('Base64 inválido');
  });
});

/** The text cut into pieces of `size` units (the last one shorter). */
const cut = (text: string, size: number): string[] => {
  const pieces: string[] = [];
  for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size));
  return pieces;
};

describe('Base64 of database bytes in the pieces the host sent', () => {
  it('decodes a large database cut anywhere, in steps', { timeout: 120_000 }, async () => {
    // 9 MiB + 1: a group of four and the padding are cut by the ends of pieces.
    const bytes = patterned(9 * 1024 * 1024 + 1);
    const text = bytesToBase64(bytes);
    for (const size of [4 * 1024 * 1024 + 1, 1_000_003, 3 * 1024 * 1024 - 2]) {
      const back = await hostBase64ToBytes({ pieces: cut(text, size) });
      expect(Buffer.compare(Buffer.from(back), Buffer.from(bytes))).toBe(0);
    }
    expect(Buffer.from(await hostBase64ToBytes(text)).equals(Buffer.from(bytes))).toBe(true);
  });

  it(
    'encodes a database for the host as whole Base64 pieces that join to its text',
    { timeout: 120_000 },
    async () => {
      for (const size of [0, 1, 3 * 1024 * 1024, 7 * 1024 * 1024 + 2]) {
        const bytes = patterned(size);
        const { pieces } = await base64PiecesForSend(bytes);
        expect(pieces.every((p) => p.length % 4 === 0)).toBe(true);
        expect(pieces.join('') === Buffer.from(bytes).toString('base64')).toBe(true);
        expect(Buffer.from(await hostBase64ToBytes({ pieces })).equals(Buffer.from(bytes))).toBe(true);
      }
    },
  );

  it('gives the same bytes for every cut of a short text, empty pieces included', async () => {
    for (const size of [0, 1, 2, 3, 4, 5, 7]) {
      const text = bytesToBase64(patterned(size));
      for (let k = 0; k <= text.length; k++) {
        const pieces = ['', text.slice(0, k), '', text.slice(k), ''];
        expect([...(await hostBase64ToBytes({ pieces }))]).toEqual([...patterned(size)]);
      }
    }
  });

  it.each([
    ['length not a multiple of 4', 'QUJDQQ'],
    ['three pads', 'QUJDQ==='],
    ['pad in the middle', 'QQ==QUJD'],
    ['pad before a data character', 'QU=DQUJD'],
    ['whitespace', 'QUJD\nQUJDQUJ'],
    ['space', 'QUJDQUJ QUJD'],
    ['URL-safe alphabet', 'QUJDQU-_'],
    ['character beyond Latin-1', 'QUJDQUJ\u20ac'],
    ['NUL', 'QUJDQUJ\u0000'],
  ])('refuses %s wherever the text is cut', async (_case, text) => {
    for (let k = 0; k <= text.length; k++)
      await expect(hostBase64ToBytes({ pieces: [text.slice(0, k), text.slice(k)] })).rejects.toThrow(
        'Base64 inválido',
      );
  });

  it('refuses what is not text or pieces of text', async () => {
    for (const bad of [undefined, 42, {}, { pieces: 'QUJD' }, { pieces: ['QU', 7] }])
      await expect(hostBase64ToBytes(bad as unknown as string)).rejects.toThrow('Base64 inválido');
  });
});
