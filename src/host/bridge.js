// Runs in the page before its own scripts. window.__corvane is the page's only way to the backend
// commands and to the few host services it is lent; the host answers every call exactly once.
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.corvane;

  // The engine wraps a refusal in its own Error; the page gets the host's bare text back.
  const call = (kind, name, args) =>
    channel.postMessage({ kind, name, args }).catch((e) => {
      throw new Error(e instanceof Error ? e.message : String(e));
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
  Object.defineProperty(window, '__corvaneEmit', { value: emit });

  // Links meant for the outside (target "_blank", or a click with Ctrl or Shift) open in the
  // system's handler instead of the window. Registered on window so that it runs after the
  // page's own handlers and can see whether they cancelled the click.
  const outside = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link || typeof link.href !== 'string' || link.href === '') return;
    if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch {
      return;
    }
    if (!outside.has(url.protocol)) return;
    e.preventDefault();
    host.openUrl(url.href).catch((err) => console.error(err));
  });
})();
