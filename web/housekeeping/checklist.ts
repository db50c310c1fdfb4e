// The checklist texts a task and its template store, read with their schemas (the only code
// that needs the schema library, loaded with the checklist).
import { z } from 'zod';
import { DEFAULT_CHECKLIST, type CleaningTask, type CleaningTemplate } from './records';

const itemTexts = z.array(z.string());
const tickMap = z.record(z.string(), z.boolean());

function parsed(text: string | null | undefined): unknown {
  if (typeof text !== 'string') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The checklist of the first template, or the default one when it is missing or unreadable. */
export function checklistItems(templates: readonly CleaningTemplate[]): string[] {
  const read = itemTexts.safeParse(parsed(templates[0]?.items_json));
  return read.success ? read.data : [...DEFAULT_CHECKLIST];
}

/** The ticks a task stored, or null when it has none or they cannot be read. */
export function storedTicks(
  task: Pick<CleaningTask, 'checklist_state_json'>,
): Record<string, boolean> | null {
  const read = tickMap.safeParse(parsed(task.checklist_state_json));
  return read.success ? read.data : null;
}
