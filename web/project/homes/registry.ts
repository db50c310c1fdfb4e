// The homes registered with the manager, in start-up order, and the questions the manager
// puts to all of them at once.
import { logger } from '../../store';
import type { FileSaveState, HomeContext, ProjectHome } from './context';
import { NO_FILE_ACCESS } from './file';

export class HomeRegistry {
  private readonly homes: ProjectHome[] = [];

  register(home: ProjectHome): void {
    if (!this.homes.some((h) => h.name === home.name)) this.homes.push(home);
  }

  /**
   * Where a save goes: the home the open project lives in (`current`), else in file mode
   * the home keeping the linked file; undefined for the library.
   */
  saveTarget(current: string | null, fileMode: boolean): ProjectHome | undefined {
    if (current) return this.homes.find((h) => h.name === current);
    return fileMode ? this.homes.find((h) => h.fileSaveState) : undefined;
  }

  /** At start-up: the first home that opens its remembered project; false when none did. */
  async openRemembered(ctx: HomeContext): Promise<boolean> {
    for (const home of this.homes) {
      if (!home.openRemembered) continue;
      try {
        if (await home.openRemembered(ctx)) return true;
      } catch (err) {
        logger.error(`[ProjectManager] ${home.name} start-up open failed`, err);
      }
    }
    return false;
  }

  /** Whether some home remembers a project to open at start-up (as far as can be told at once). */
  remembersProject(): boolean {
    return this.homes.some((h) => h.remembers?.() === true);
  }

  // The linked file

  supportsFiles(): boolean {
    return this.homes.some((h) => h.openFromFile && h.createFile);
  }

  async openFromFile(ctx: HomeContext): Promise<boolean> {
    const home = this.homes.find((h) => h.openFromFile);
    if (!home?.openFromFile) throw new Error(NO_FILE_ACCESS);
    return home.openFromFile(ctx);
  }

  async createFile(ctx: HomeContext, fileName: string): Promise<boolean> {
    const home = this.homes.find((h) => h.createFile);
    if (!home?.createFile) throw new Error(NO_FILE_ACCESS);
    return home.createFile(ctx, fileName);
  }

  fileSaveState(): FileSaveState | null {
    for (const h of this.homes) {
      const state = h.fileSaveState?.();
      if (state) return state;
    }
    return null;
  }

  fileDisplayName(): string | null {
    for (const h of this.homes) {
      const name = h.fileDisplayName?.();
      if (name) return name;
    }
    return null;
  }

  // Hooks every home gets

  onWrite(ctx: HomeContext): void {
    for (const h of this.homes) h.onWrite?.(ctx);
  }

  /** Writes what any home still holds back for the open project; a failure is logged. */
  async flush(ctx: HomeContext): Promise<void> {
    for (const h of this.homes) {
      try {
        await h.flush?.(ctx);
      } catch (err) {
        logger.error(`[ProjectManager] ${h.name} flush failed`, err);
      }
    }
  }

  async waitIdle(): Promise<void> {
    for (const h of this.homes) await h.waitIdle?.();
  }

  leaveFileMode(ctx: HomeContext): void {
    for (const h of this.homes) h.leaveFileMode?.(ctx);
  }

  resetSavingState(): void {
    for (const h of this.homes) h.resetSavingState?.();
  }
}
