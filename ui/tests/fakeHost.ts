import { setBridge, type CorvaneHost } from '../src/bridge';
import { COMMANDS, type CommandName, type EventName } from '../src/generated/backend';

type Handler = (args: Record<string, unknown>) => unknown;
type Handlers = Partial<Record<CommandName, Handler>>;

const made: FakeHost[] = [];

/**
 * The contract faults of every fake host made since the last call, which forgets them. The
 * shared teardown fails a test that leaves any: a page may swallow the refusal of a bad call,
 * and an unknown key is not refused at all.
 */
export function takeContractFaults(): string[] {
  const faults = made.flatMap((host) => host.takeFaults());
  made.length = 0;
  return faults;
}

function isCommand(name: string): name is CommandName {
  return Object.hasOwn(COMMANDS, name);
}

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
 *
 * Calls are held to the backend's command table (the generated one): an unknown name or a
 * missing argument is refused with the backend's text, and every call the backend would not take
 * as sent (an unknown key included, which the backend ignores) is a contract fault.
 */
export class FakeHost implements CorvaneHost {
  calls: { name: string; args: Record<string, unknown> }[] = [];
  handlers: Handlers = {};
  listeners = new Map<string, Set<(payload: unknown) => void>>();
  opened: string[] = [];
  clipboard: string[] = [];
  pickerTitles: string[] = [];
  pickerAnswers: (string | null)[] = [];
  closeCount = 0;
  clipboardFails = false;
  closeFails = false;
  private faults: string[] = [];

  constructor(handlers: Handlers = {}) {
    this.handlers = handlers;
    setBridge(this);
    made.push(this);
  }

  /** The contract faults so far, forgotten: a test that makes one on purpose takes it. */
  takeFaults(): string[] {
    return this.faults.splice(0);
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  async invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ name, args });
    const refusal = this.refusal(name, args);
    if (refusal !== null) {
      this.faults.push(refusal);
      throw new Error(refusal);
    }
    const handler = this.handlers[name as CommandName];
    return handler ? await handler(args) : null;
  }

  /** The backend's refusal of a call, in its words; null when it would take the call. */
  private refusal(name: string, args: Record<string, unknown>): string | null {
    if (!isCommand(name)) return `Command ${name} not found`;
    const keys: readonly string[] = COMMANDS[name];
    for (const key of Object.keys(args)) {
      if (!keys.includes(key)) this.faults.push(`unknown key \`${key}\` for command \`${name}\``);
    }
    // Read in table order, the first missing key ends the call. JSON leaves out an undefined
    // member, so the backend would not see that key either. The backend reads an absent
    // `steamPath` as null, but the page always sends it: its absence is refused here too.
    const missing = keys.find((key) => args[key] === undefined);
    if (missing === undefined) return null;
    return `invalid args \`${missing}\` for command \`${name}\`: command ${name} missing required key ${missing}`;
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  emit(event: EventName, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  listenerCount(event: EventName): number {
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
