import { readFileSync } from 'node:fs';
import { webcrypto } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { invoke, listen, pickFolder, setBridge, type CorvaneHost } from '../src/bridge';
import { FakeHost } from './fakeHost';

describe('bridge', () => {
  it('rejects with what the host rejected with, its Error unchanged', async () => {
    // The fake host refuses an unknown command as an Error, in the backend's words.
    const host = new FakeHost();
    await expect(invoke('boom', { a: 1 })).rejects.toEqual(new Error('Command boom not found'));
    const failure = new Error('dialog failed');
    host.pickFolder = () => Promise.reject(failure);
    await expect(pickFolder('t')).rejects.toBe(failure);
    expect(host.calls).toEqual([{ name: 'boom', args: { a: 1 } }]);
    expect(host.takeFaults()).toEqual(['Command boom not found']);
  });

  it('uses the injected host and sends an empty object when no arguments are given', async () => {
    const host = new FakeHost({ is_windows: () => false });
    setBridge(undefined);
    window.__corvane = host;
    try {
      await expect(invoke('is_windows')).resolves.toBe(false);
      expect(host.calls).toEqual([{ name: 'is_windows', args: {} }]);
    } finally {
      delete window.__corvane;
    }
    const missing = new Error('Pont natif indisponible');
    await expect(invoke('is_windows')).rejects.toEqual(missing);
    expect(() => listen('depot-move-progress', () => {})).toThrow(missing);
  });
});

// The host's own script, run as the host runs it: one fresh page load per call, its window and
// crypto given, and `send` recording the texts it would carry to the host.
const bridgeSource = readFileSync(
  join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'host', 'bridge.js'),
  'utf8',
);

interface Load {
  host: CorvaneHost;
  deliver: (message: unknown) => void;
  sent: string[];
}

function loadBridge({
  crypto = webcrypto as Crypto,
  toWellFormed = true,
}: { crypto?: Pick<Crypto, 'getRandomValues' | 'randomUUID'>; toWellFormed?: boolean } = {}): Load {
  const page: Record<string, unknown> = { addEventListener: () => {} };
  const sent: string[] = [];
  const own = Object.getOwnPropertyDescriptor(String.prototype, 'toWellFormed')!;
  // The script picks its way to well-formed text when it loads.
  if (!toWellFormed) delete (String.prototype as { toWellFormed?: unknown }).toWellFormed;
  try {
    const make = new Function('window', 'crypto', `'use strict'; return (${bridgeSource});`);
    make(page, crypto)((text: string) => sent.push(text));
  } finally {
    Object.defineProperty(String.prototype, 'toWellFormed', own);
  }
  return {
    host: page['__corvane'] as CorvaneHost,
    deliver: page['__corvaneDeliver'] as (message: unknown) => void,
    sent,
  };
}

const pageOf = (text: string): string => (JSON.parse(text) as { page: string }).page;

describe('the bridge script', () => {
  const engines: [string, Parameters<typeof loadBridge>[0], RegExp][] = [
    ['randomUUID', {}, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/],
    [
      'getRandomValues alone',
      { crypto: { getRandomValues: webcrypto.getRandomValues.bind(webcrypto) } as Crypto },
      /^[0-9a-f]{32}$/,
    ],
  ];

  it.each(engines)('sends its page token first, the id second (%s)', (_, load, token) => {
    const first = loadBridge(load);
    void first.host.invoke('is_windows', {});
    void first.host.pickFolder('Dossier');
    void first.host.joinPath('C:\\', 'a');
    const page = pageOf(first.sent[0]!);
    expect(page).toMatch(token);
    first.sent.forEach((text, i) => {
      expect(text.startsWith(`{"page":"${page}","id":${i + 1},`), text).toBe(true);
      const keys = Object.keys(JSON.parse(text) as object);
      expect(keys).toEqual(['page', 'id', 'kind', 'name', 'args']);
    });
    // Another load of the page is another page.
    const second = loadBridge(load);
    void second.host.invoke('is_windows', {});
    expect(pageOf(second.sent[0]!)).not.toBe(page);
  });

  it.each([true, false])('sends lone surrogates as U+FFFD (toWellFormed: %s)', (toWellFormed) => {
    const { host, sent } = loadBridge({ toWellFormed });
    void host.invoke('find_\uD800cmd', {
      lone: 'a\uD800b\uDC00c\uDBFF',
      pair: 'jeu \uD83D\uDE00',
      reversed: '\uDC00\uD800',
      list: ['\uDFFF', 1, null],
      ['cl\uD800\u00e9']: { ['\uDC00']: '\uD800\uD83D\uDE00' },
    });
    void host.writeClipboard('copi\uDBFF');
    const [call, clipboard] = sent.map((text) => {
      // Neither a lone surrogate nor its JSON escape.
      expect(text, text).not.toMatch(/\p{Cs}|\\u[dD][89a-fA-F]/u);
      return JSON.parse(text) as { name: string; args: unknown };
    });
    expect(call!.name).toBe('find_\uFFFDcmd');
    expect(call!.args).toEqual({
      lone: 'a\uFFFDb\uFFFDc\uFFFD',
      pair: 'jeu \uD83D\uDE00',
      reversed: '\uFFFD\uFFFD',
      list: ['\uFFFD', 1, null],
      ['cl\uFFFD\u00e9']: { ['\uFFFD']: '\uFFFD\uD83D\uDE00' },
    });
    expect(clipboard!.args).toEqual({ text: 'copi\uFFFD' });
  });

  it('drops answers and events meant for another load of the page', async () => {
    const { host, deliver, sent } = loadBridge();
    const heard = vi.fn();
    host.listen('depot-move-progress', heard);
    const answer = host.invoke('is_windows', {});
    const failure = host.invoke('cancel_long_work', {});
    const page = pageOf(sent[0]!);
    for (const other of [{ page: 'earlier' }, {}]) {
      deliver({ ...other, answer: 1, ok: true, value: 'stale' });
      deliver({ ...other, answer: 2, ok: true, value: 'stale' });
      deliver({ ...other, event: 'depot-move-progress', payload: 'stale' });
    }
    deliver({ page, event: 'depot-move-progress', payload: 'fresh' });
    deliver({ page, answer: 1, ok: true, value: true });
    deliver({ page, answer: 2, ok: false, value: 'Rien à annuler' });
    await expect(answer).resolves.toBe(true);
    await expect(failure).rejects.toEqual(new Error('Rien à annuler'));
    expect(heard.mock.calls).toEqual([['fresh']]);
  });

  it('rejects at once what JSON cannot carry, sending nothing', async () => {
    const { host, sent } = loadBridge();
    const cycle: Record<string, unknown> = {};
    cycle['self'] = cycle;
    // Rebuilt for its key, this one is a new object at each level: it still ends in an error.
    const renamedCycle: Record<string, unknown> = {};
    renamedCycle['\uD800'] = renamedCycle;
    for (const args of [{ n: 10n }, cycle, renamedCycle]) {
      await expect(host.invoke('is_windows', args)).rejects.toThrow(/^Cannot send is_windows: /);
    }
    expect(sent).toEqual([]);
  });
});
