import { useCallback, useEffect, useRef } from 'preact/hooks';

/**
 * Ties async work to the current showing of a page. `guard(p)` settles like `p` while the page
 * is shown and never settles once it has been left, so a late answer changes nothing: the
 * awaiting action simply stops there. Backend work itself is never cancelled.
 */
export function useShowing(): <T>(work: Promise<T>) => Promise<T> {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return useCallback(
    <T,>(work: Promise<T>) =>
      new Promise<T>((resolve, reject) => {
        work.then(
          (value) => shown.current && resolve(value),
          (error: unknown) => shown.current && reject(error),
        );
      }),
    [],
  );
}
