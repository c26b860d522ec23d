import type { ComponentChildren } from 'preact';

export type StatusKind = 'info' | 'success' | 'warning' | 'error';

/** An error interrupts a screen reader at once; the other kinds wait for it to finish. */
export function StatusBanner({ kind, children }: { kind: StatusKind; children: ComponentChildren }) {
  return (
    <div class={`status ${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      {children}
    </div>
  );
}
