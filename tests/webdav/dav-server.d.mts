// Types of the test WebDAV server for the TypeScript tests that start it.
export interface ProxyRule {
  method?: string;
  path?: string;
  times?: number;
  status?: number;
  body?: string;
  silence?: boolean;
  cutRequestAfter?: number;
  cutResponseAfter?: number;
}
export interface FaultProxy {
  url: string;
  port: number;
  log: { method: string; path: string; status?: number }[];
  addRule(rule: ProxyRule): void;
  clearRules(): void;
  clearLog(): void;
  stop(): Promise<void>;
}
export interface DavStack {
  dav: { url: string; httpsUrl: string | null; caCert: string | null; root: string; stop(): Promise<void> };
  proxy: FaultProxy;
  url: string;
  stop(): Promise<void>;
}
export function startDavStack(options?: {
  users?: { user: string; pass: string }[];
  tls?: boolean;
  proxyPort?: number;
}): Promise<DavStack>;
export function freePort(): Promise<number>;
