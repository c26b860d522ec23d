import { setBridge, type CorvaneHost } from '../src/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

/** A promise the test settles by hand, to hold a backend call open. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/**
 * An in-memory host. A command's handler returns its answer (or a promise of it); throwing an
 * Error rejects like the native host does. A command without a handler answers null.
 */
export class FakeHost implements CorvaneHost {
  calls: { name: string; args: Record<string, unknown> }[] = [];
  handlers: Record<string, Handler> = {};
  listeners = new Map<string, Set<(payload: unknown) => void>>();
  opened: string[] = [];
  clipboard: string[] = [];
  pickerTitles: string[] = [];
  pickerAnswers: (string | null)[] = [];
  closeCount = 0;
  clipboardFails = false;
  closeFails = false;

  constructor(handlers: Record<string, Handler> = {}) {
    this.handlers = handlers;
    setBridge(this);
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  async invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ name, args });
    const handler = this.handlers[name];
    return handler ? await handler(args) : null;
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  async openUrl(url: string): Promise<void> {
    this.opened.push(url);
  }

  async pickFolder(title: string): Promise<string | null> {
    this.pickerTitles.push(title);
    return this.pickerAnswers.shift() ?? null;
  }

  async writeClipboard(text: string): Promise<void> {
    if (this.clipboardFails) throw new Error('clipboard busy');
    this.clipboard.push(text);
  }

  async joinPath(...segments: string[]): Promise<string> {
    return segments.join('\\');
  }

  async closeWindow(): Promise<void> {
    this.closeCount++;
    if (this.closeFails) throw new Error('no window');
  }
}
