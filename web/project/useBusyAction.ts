import { useMemo, useState } from 'react';

interface RunOptions<E> {
  /** The first step shown. */
  step?: string;
  /** Reports a failure; gives the error the screen keeps. */
  onError: (err: unknown) => E | null;
}

export interface BusyAction<E> {
  /** True while an action runs. */
  busy: boolean;
  /** What the running action is doing now, for the busy card. */
  step: string;
  /** What the last failed action left to show; null when there is nothing. */
  error: E | null;
  setStep(text: string): void;
  setError(error: E | null): void;
  /** Leaves the busy or error card (the action itself, if any, goes on). */
  dismiss(): void;
  /**
   * Runs `work` while busy, starting at `step` with the last error cleared; a failure becomes
   * the error `onError` gives for it. Resolves true when the work finished.
   */
  run(work: () => Promise<void>, options: RunOptions<E>): Promise<boolean>;
}

/** The busy/step/error state of a screen that runs one long action at a time. */
export function useBusyAction<E = string>(): BusyAction<E> {
  const [busy, setBusy] = useState(false);
  const [step, setStep] = useState('');
  const [error, setError] = useState<E | null>(null);
  const controls = useMemo(
    () => ({
      setStep,
      setError,
      dismiss() {
        setBusy(false);
        setError(null);
      },
      async run(work: () => Promise<void>, options: RunOptions<E>) {
        setBusy(true);
        setError(null);
        setStep(options.step ?? '');
        try {
          await work();
          return true;
        } catch (err) {
          setError(options.onError(err));
          return false;
        } finally {
          setBusy(false);
        }
      },
    }),
    [],
  );
  return { busy, step, error, ...controls };
}
