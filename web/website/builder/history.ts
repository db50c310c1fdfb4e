// Unlimited undo and redo over immutable values: entries share whatever did not change.

export interface EditorHistory<T> {
  past: T[];
  present: T;
  future: T[];
}

export const startHistory = <T>(present: T): EditorHistory<T> => ({ past: [], present, future: [] });

export function setPresent<T>(h: EditorHistory<T>, present: T): EditorHistory<T> {
  return { past: [...h.past, h.present], present, future: [] };
}

export function undo<T>(h: EditorHistory<T>): EditorHistory<T> {
  if (h.past.length === 0) return h;
  return { past: h.past.slice(0, -1), present: h.past[h.past.length - 1]!, future: [h.present, ...h.future] };
}

export function redo<T>(h: EditorHistory<T>): EditorHistory<T> {
  if (h.future.length === 0) return h;
  return { past: [...h.past, h.present], present: h.future[0]!, future: h.future.slice(1) };
}
