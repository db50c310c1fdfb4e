// The move to the home page a moment after a finished restore, so that its message is seen
// first. A user who has left the page by then stays where they went.
import { useCallback, useEffect, useRef } from 'react';
import { useNavigate } from 'react-router-dom';

/** Gives `homeAfter(ms)`: home in `ms`, unless the page has closed before then. */
export function useLaterHome(): (afterMs: number) => void {
  const navigate = useNavigate();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    },
    [],
  );
  return useCallback(
    (afterMs: number) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        void navigate('/');
      }, afterMs);
    },
    [navigate],
  );
}
