// The folder name a project gets under VarneloSync on the server (the native engine's).

export function slugifyProjectName(text: string | null | undefined): string {
  const slug = (text ?? '')
    .trim()
    .toLowerCase()
    .replace(/\s+/g, '-')
    .replace(/[^a-z0-9_-]/g, '-')
    .replace(/-+/g, '-')
    .replace(/^[-_]+/, '')
    .replace(/[-_]+$/, '')
    .slice(0, 60);
  return slug || 'default';
}

export function slugFromFolderPath(path: string | null | undefined): string {
  const pieces = (path ?? '').split(/[/\\]/).filter((p) => p !== '');
  return slugifyProjectName(pieces.at(-1) ?? 'default');
}

/** https: anywhere; http: only to this machine (loopback). */
export function allowedWebDavUrl(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return false;
  }
  if (parsed.protocol === 'https:') return parsed.hostname !== '';
  if (parsed.protocol !== 'http:') return false;
  const host = parsed.hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}
