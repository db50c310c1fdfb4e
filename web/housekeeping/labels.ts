// The vocabularies of maintenance issues: form labels and list colours.

export const PRIORITIES = [
  ['LOW', 'Baja'],
  ['MEDIUM', 'Media'],
  ['HIGH', 'Alta'],
  ['CRITICAL', 'Crítica'],
] as const;

export const STATUSES = [
  ['OPEN', 'Abierta'],
  ['IN_PROGRESS', 'En Curso'],
  ['RESOLVED', 'Resuelta'],
] as const;

export const PRIORITY_BADGE: Record<string, string> = {
  LOW: 'bg-slate-100 text-slate-700',
  MEDIUM: 'bg-blue-100 text-blue-800',
  HIGH: 'bg-orange-100 text-orange-800',
  CRITICAL: 'bg-red-600 text-white',
};

export const STATUS_PILL: Record<string, string> = {
  OPEN: 'bg-red-100 text-red-800',
  IN_PROGRESS: 'bg-amber-100 text-amber-800',
  RESOLVED: 'bg-green-100 text-green-800',
};

/** The left edge of an issue's row. */
export const priorityEdge = (priority: string) =>
  priority === 'CRITICAL'
    ? 'border-l-red-500'
    : priority === 'HIGH'
      ? 'border-l-orange-500'
      : 'border-l-slate-300';
