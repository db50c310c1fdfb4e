import type { SQLiteStore } from '../store';
import { projectStore } from '../pricing';

// The project manager and the online state sit above this room, so the app entry hands
// them in.

export interface ChannelProjectPort {
  store(): SQLiteStore;
  isProjectLoaded(): boolean;
  currentMode(): string;
  currentProjectId(): string | null;
  saveProject(): Promise<void>;
}

export interface OnlinePort {
  isOnline(): boolean;
  subscribe(listener: (online: boolean) => void): () => void;
}

let project: ChannelProjectPort = {
  store: projectStore,
  isProjectLoaded: () => false,
  currentMode: () => 'real',
  currentProjectId: () => null,
  saveProject: async () => {},
};

const listeners = new Set<(online: boolean) => void>();
let online: OnlinePort = {
  isOnline: () => globalThis.navigator?.onLine ?? true,
  subscribe(listener) {
    listeners.add(listener);
    listener(this.isOnline());
    return () => listeners.delete(listener);
  },
};

export function connectChannelProject(port: ChannelProjectPort): void {
  project = port;
}

export function connectChannelOnline(port: OnlinePort): void {
  online = port;
}

export const channelProject = (): ChannelProjectPort => project;
export const channelOnline = (): OnlinePort => online;
