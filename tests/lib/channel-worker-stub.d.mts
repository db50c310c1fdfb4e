export interface StubAnswer {
  status?: number;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
  delay?: number;
  hang?: boolean;
}

export interface StubRequest {
  method: string;
  path: string;
  origin: string | null;
  preflight: boolean;
}

export interface ChannelWorkerStub {
  url: string;
  port: number;
  adminKey: string;
  requests: StubRequest[];
  feedUrl(name: string): string;
  setFeed(name: string, body: string | Uint8Array, headers?: Record<string, string>): void;
  script(name: string, answer: StubAnswer | null): void;
  scriptProxy(answer: StubAnswer | null): void;
  scriptPublish(mode: 'unauthorized' | 'server-error-text' | 'server-error-json' | null): void;
  published: Map<string, string>;
  setCors(route: 'proxy' | 'feeds' | 'publish' | 'published', on: boolean): void;
  close(): Promise<void>;
}

export function startChannelWorkerStub(options?: {
  port?: number;
  host?: string;
  adminKey?: string;
}): Promise<ChannelWorkerStub>;
