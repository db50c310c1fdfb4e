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
  holdRequestAfter?: number;
}
export interface FaultProxy {
  url: string;
  port: number;
  log: { method: string; path: string; status?: number; destination?: string; held?: boolean }[];
  addRule(rule: ProxyRule): void;
  clearRules(): void;
  clearLog(): void;
  stop(): Promise<void>;
}
export interface DavStack {
  dav: {
    url: string;
    httpsUrl: string | null;
    caCert: string | null;
    root: string;
    port: number;
    /** its process group, the current one after a restart */
    readonly pid: number;
    /** the same server again on the same ports and folder, once its killed process ended */
    restart(): Promise<number>;
    stop(): Promise<void>;
  };
  proxy: FaultProxy;
  url: string;
  stop(): Promise<void>;
}
export function startDavStack(options?: {
  users?: { user: string; pass: string }[];
  tls?: boolean;
  proxyPort?: number;
  server?: DavServerName;
}): Promise<DavStack>;
export type DavServerName = 'lighttpd' | 'apache' | 'nginx' | 'rclone';
export const DAV_SERVER_NAMES: DavServerName[];
export function freePort(): Promise<number>;
