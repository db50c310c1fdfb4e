// The host's commands as the persistence managers see them. Injected, so tests can drive the
// managers against the real commands through the command-line runner.
import type { InvokeOptions } from '../host';
import { HostCommandError } from './host-errors';

export interface HostCommands {
  /** True when the page runs inside the desktop host. */
  isDesktop(): boolean;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T>;
}

/**
 * The host rejects with its error text; callers get a `HostCommandError` whose message is
 * the Spanish sentence for the user and whose `hostText` is that text unchanged. Errors the
 * page raised itself (no host) go on as they are.
 */
export async function call<T>(
  host: HostCommands,
  cmd: string,
  args: Record<string, unknown>,
  options?: InvokeOptions,
): Promise<T> {
  try {
    return await (options ? host.invoke<T>(cmd, args, options) : host.invoke<T>(cmd, args));
  } catch (err) {
    if (err instanceof Error) throw err;
    throw new HostCommandError(cmd, typeof err === 'string' ? err : JSON.stringify(err));
  }
}
