// This room sits beside the project room, so the app entry hands it the open project's save.

let save: (() => Promise<void>) | null = null;

export function connectProjectSave(fn: () => Promise<void>): void {
  save = fn;
}

/** Saves the open project; without a connected save (unit tests) there is nothing to save to. */
export async function saveOpenProject(): Promise<void> {
  if (save) await save();
}
