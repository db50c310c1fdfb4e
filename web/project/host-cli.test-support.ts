// Host commands for Node tests: each call runs the real command through varnelo-cmd.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { InvokeOptions } from '../host';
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
    invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
      calls.push(cmd);
      return new Promise<T>((resolve, reject) => {
        const child = execFile(bin, [], { encoding: 'utf8', maxBuffer: 1 << 30 }, (err, out) => {
          if (err) return reject(new Error(`varnelo-cmd failed: ${err.message}`));
          const reply = JSON.parse(out) as { ok: boolean; value?: T; error?: string };
          if (reply.ok) resolve(reply.value as T);
          else reject(reply.error);
        });
        // a text the call carries in pieces goes whole, as the bridge delivers it
        const whole = (_: string, v: unknown) =>
          options?.pieces && v && typeof v === 'object' && Array.isArray((v as { pieces?: unknown }).pieces)
            ? (v as { pieces: string[] }).pieces.join('')
            : v;
        child.stdin!.end(JSON.stringify({ cmd, args }, whole));
      });
    },
  };
}
