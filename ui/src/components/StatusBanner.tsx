import type { ComponentChildren } from 'preact';

export type StatusKind = 'info' | 'success' | 'warning' | 'error';

export function StatusBanner({ kind, children }: { kind: StatusKind; children: ComponentChildren }) {
  return <div class={`status ${kind}`}>{children}</div>;
}
