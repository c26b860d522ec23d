// Runs in the page before its own scripts. window.__corvane is the page's only way to the backend
// commands and to the few host services it is lent. The host runs this function with `send`, its
// engine's way of carrying one text message to the host; it answers every call exactly once,
// and hands answers and events back through window.__corvaneDeliver.
(send) => {
  'use strict';
  const pending = new Map();
  let nextId = 1;

  // This load of the page: the host tags what it delivers with it, so that an answer or event
  // meant for an earlier load (work that outlived a reload) is dropped here, never taken for
  // the answer to a new call of the same id.
  const page = (() => {
    if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
    const bits = crypto.getRandomValues(new Uint8Array(16));
    return Array.from(bits, (b) => b.toString(16).padStart(2, '0')).join('');
  })();

  // A lone surrogate has no UTF-8 form: JSON would carry it as an escape that the host cannot
  // turn into text, so it goes as U+FFFD, as a UTF-8 encoder writes it. Keys too.
  const wellFormed =
    typeof String.prototype.toWellFormed === 'function'
      ? (s) => s.toWellFormed()
      : (s) =>
          s.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g, (c) =>
            c.length === 2 ? c : '\uFFFD',
          );
  const isWellFormed = (s) => wellFormed(s) === s;
  const wellFormedJson = (_key, value) => {
    if (typeof value === 'string') return wellFormed(value);
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      const keys = Object.keys(value);
      if (!keys.every(isWellFormed)) {
        return Object.fromEntries(keys.map((k) => [wellFormed(k), value[k]]));
      }
    }
    return value;
  };

  // Only JSON text crosses: a value that JSON cannot carry (a BigInt, a cycle, a nesting too
  // deep for the engine) rejects at once instead of leaving the call pending. "page" and "id"
  // come first: the host reads them from the text's start when it cannot read the rest.
  const call = (kind, name, args) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        text = JSON.stringify({ page, id, kind, name, args }, wellFormedJson);
      } catch (e) {
        reject(new Error(`Cannot send ${name}: ${e instanceof Error ? e.message : String(e)}`));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        send(text);
      } catch (e) {
        pending.delete(id);
        reject(new Error(`Cannot send ${name}: ${e instanceof Error ? e.message : String(e)}`));
      }
    });
  const nothing = () => undefined;

  const listeners = new Map();
  const emit = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (e) {
        console.error(e);
      }
    }
  };

  const deliver = (message) => {
    if (typeof message !== 'object' || message === null || message.page !== page) return;
    if ('event' in message) {
      emit(message.event, message.payload);
      return;
    }
    const waiting = pending.get(message.answer);
    if (!waiting) return;
    pending.delete(message.answer);
    if (message.ok) {
      waiting.resolve(message.value);
    } else {
      waiting.reject(new Error(String(message.value)));
    }
  };

  const host = Object.freeze({
    invoke: (name, args) => call('invoke', String(name), args ?? {}),
    listen: (event, handler) => {
      let handlers = listeners.get(event);
      if (!handlers) listeners.set(event, (handlers = new Set()));
      // A wrapper per call, so that listening twice with one handler needs two stops.
      const wrapped = (payload) => handler(payload);
      handlers.add(wrapped);
      return () => {
        handlers.delete(wrapped);
      };
    },
    openUrl: (url) => call('service', 'open_url', { url: String(url) }).then(nothing),
    pickFolder: (title) => call('service', 'pick_folder', { title: String(title) }),
    writeClipboard: (text) =>
      call('service', 'write_clipboard', { text: String(text) }).then(nothing),
    joinPath: (...segments) => call('service', 'join_path', { segments: segments.map(String) }),
    closeWindow: () => call('service', 'close_window', {}).then(nothing),
  });
  Object.defineProperty(window, '__corvane', { value: host, enumerable: true });
  Object.defineProperty(window, '__corvaneDeliver', { value: deliver });
}
