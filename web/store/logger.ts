// The application logger: only errors reach the console. Lines that must always show are
// written to the console directly by their callers.
const quiet = (..._args: unknown[]): void => {};

export const logger = {
  log: quiet,
  warn: quiet,
  info: quiet,
  debug: quiet,
  error: (...args: unknown[]): void => console.error(...args),
};
