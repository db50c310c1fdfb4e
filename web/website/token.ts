// The public calendar's access token: small, so what only needs a token does not pull in the publisher.

/** 24 bytes of the platform's secure random source as 48 lower-case hex digits. */
export function generatePublicToken(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(24));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
