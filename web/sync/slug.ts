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
