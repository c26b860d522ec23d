/**
 * The page's only door to the native host. The host injects `window.__corvane` before the
 * page's scripts run; tests swap in a fake with `setBridge`.
 */
export interface CorvaneHost {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  openUrl(url: string): Promise<void>;
  pickFolder(title: string): Promise<string | null>;
  writeClipboard(text: string): Promise<void>;
  joinPath(...segments: string[]): Promise<string>;
  closeWindow(): Promise<void>;
}

declare global {
  interface Window {
    __corvane?: CorvaneHost;
  }
}

let injected: CorvaneHost | undefined;

/** Replaces the host (tests); `undefined` goes back to the injected `window.__corvane`. */
export function setBridge(host: CorvaneHost | undefined): void {
  injected = host;
}

function host(): CorvaneHost {
  const h = injected ?? window.__corvane;
  if (!h) throw new Error('Pont natif indisponible');
  return h;
}

/**
 * The text of a caught failure, the one place that reads it: the host rejects with an Error
 * holding the backend's text, and the pages show that text.
 */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// Async so that a missing host rejects like any failed call instead of throwing at the caller.
async function call<T>(run: (h: CorvaneHost) => Promise<T>): Promise<T> {
  return run(host());
}

/** Calls a backend command; rejects with the host's Error, whose message is the backend's text. */
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return call((h) => h.invoke(name, args) as Promise<T>);
}

export function listen(event: string, handler: (payload: unknown) => void): () => void {
  return host().listen(event, handler);
}

export function openUrl(url: string): Promise<void> {
  return call((h) => h.openUrl(url));
}

export function pickFolder(title: string): Promise<string | null> {
  return call((h) => h.pickFolder(title));
}

export function writeClipboard(text: string): Promise<void> {
  return call((h) => h.writeClipboard(text));
}

export function joinPath(...segments: string[]): Promise<string> {
  return call((h) => h.joinPath(...segments));
}

export function closeWindow(): Promise<void> {
  return call((h) => h.closeWindow());
}
