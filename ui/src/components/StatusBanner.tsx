import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { errorText } from '../bridge';
import { openSupportLog } from '../commands';
import { useShowing } from '../showing';

export type StatusKind = 'info' | 'success' | 'warning' | 'error';

/** An error interrupts a screen reader at once; the other kinds wait for it to finish. */
function Banner({
  kind,
  small = false,
  children,
}: {
  kind: StatusKind;
  small?: boolean;
  children: ComponentChildren;
}) {
  return (
    <div
      class={`status ${kind}${small ? ' small' : ''}`}
      role={kind === 'error' ? 'alert' : 'status'}
    >
      {children}
    </div>
  );
}

/**
 * "Ouvrir le journal" and, once it fails, the reason in a small error banner of its own: that
 * banner offers no log, since opening it is what failed.
 */
export function useSupportLog() {
  const [failure, setFailure] = useState<string | null>(null);
  const guard = useShowing();
  const open = () => {
    setFailure(null);
    guard(openSupportLog()).catch((e: unknown) => setFailure(errorText(e)));
  };
  return {
    button: (
      <button type="button" class="link" onClick={open}>
        Ouvrir le journal
      </button>
    ),
    failure: failure !== null && (
      <Banner kind="error" small>
        Impossible d'ouvrir le journal : {failure}
      </Banner>
    ),
  };
}

/** A banner; an error one also offers the log, which is what a helper asks for first. */
export function StatusBanner({
  kind,
  children,
}: {
  kind: StatusKind;
  children: ComponentChildren;
}) {
  const log = useSupportLog();
  const text = <span class="status-text">{children}</span>;
  if (kind !== 'error') return <Banner kind={kind}>{text}</Banner>;
  return (
    <>
      <Banner kind="error">
        {text}
        <div class="status-actions">{log.button}</div>
      </Banner>
      {log.failure}
    </>
  );
}
