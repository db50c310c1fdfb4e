/** Colours given to properties and apartments that have none of their own. */
export const STABLE_COLORS = [
  '#4F46E5',
  '#10B981',
  '#F59E0B',
  '#EF4444',
  '#8B5CF6',
  '#EC4899',
  '#06B6D4',
  '#F97316',
  '#14B8A6',
  '#6366F1',
] as const;

/**
 * The palette colour of an id. Only the shifted term is wrapped to 32 bits; the running hash
 * stays an exact whole number, so long ids pick the colour they always picked.
 */
export function stableColorById(id?: string | null): string {
  if (!id) return STABLE_COLORS[0];
  let h = 0;
  for (let i = 0; i < id.length; i++) h = id.charCodeAt(i) + ((h << 5) - h);
  return STABLE_COLORS[Math.abs(h) % STABLE_COLORS.length]!;
}
