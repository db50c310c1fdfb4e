export interface PublicStubRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

export type PublicStubScript =
  { status: number; body?: string; headers?: Record<string, string> } | 'close' | 'hang' | null;

export interface PublicWorkerStub {
  url: string;
  port: number;
  adminKey: string;
  requests: PublicStubRequest[];
  publishes(): PublicStubRequest[];
  script(answer: PublicStubScript): void;
  close(): Promise<void>;
}

export function startPublicWorkerStub(options?: {
  port?: number;
  host?: string;
  adminKey?: string;
  appOrigin?: string | null;
}): Promise<PublicWorkerStub>;
