import { describe, expect, it } from 'vitest';
import { base64ToUtf8, safeFileName, utf8ToBase64 } from './files';

describe('guest files', () => {
  it('keeps only letters, digits, dot, underscore and dash in a download name', () => {
    expect(safeFileName('checkin_../X 12/ñ\\:*.json')).toBe('checkin_.._X_12_____.json');
  });

  it('Base64 carries the UTF-8 bytes, so accents and emoji come back', () => {
    const text = 'Núñez & Peña 😀 '.repeat(5000);
    const b64 = utf8ToBase64(text);
    expect(Buffer.from(b64, 'base64').toString('utf8')).toBe(text);
    expect(base64ToUtf8(b64)).toBe(text);
  });
});
