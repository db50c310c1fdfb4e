// Host commands for Node tests: each call runs the real command through varnelo-cmd.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { HostCommands } from './host';

export function varneloCmdPath(): string {
  const dir = process.env.VARNELO_BUILD_DIR ?? resolve(__dirname, '../../build');
  const path = resolve(dir, 'varnelo-cmd');
  if (!existsSync(path)) throw new Error(`varnelo-cmd not built at ${path} (run make build)`);
  return path;
}

export interface RecordingHost extends HostCommands {
  calls: string[];
}

/** The real commands; rejections carry the host's text as a string, as the bridge does. */
export function cliHost(): RecordingHost {
  const bin = varneloCmdPath();
  const calls: string[] = [];
  return {
    calls,
    isDesktop: () => true,
    invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push(cmd);
      const out = execFileSync(bin, [], {
        input: JSON.stringify({ cmd, args }),
        encoding: 'utf8',
        maxBuffer: 1 << 30,
      });
      const reply = JSON.parse(out) as { ok: boolean; value?: T; error?: string };
      return reply.ok ? Promise.resolve(reply.value as T) : Promise.reject(reply.error);
    },
  };
}
