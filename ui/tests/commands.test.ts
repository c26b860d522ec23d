import { describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/bridge';
import * as commands from '../src/commands';
import { onDepotMoveProgress, onDownloadProgress, onLinuxOutput } from '../src/commands';
import { COMMANDS, EVENTS, type CommandName, type EventName } from '../src/generated/backend';
import { FakeHost } from './fakeHost';

type Wrapper = (...args: unknown[]) => unknown;
const wrappers = Object.entries(commands as Record<string, unknown>).filter(
  (entry): entry is [string, Wrapper] => typeof entry[1] === 'function',
);
const subscriptions = wrappers.filter(([name]) => /^on[A-Z]/.test(name));
const calls = wrappers.filter(([name]) => !/^on[A-Z]/.test(name));

describe('the wrappers match the generated backend table', () => {
  it('each command wrapper sends one command of the table, keys in parameter order', async () => {
    const host = new FakeHost();
    const sent: string[] = [];
    for (const [wrapper, call] of calls) {
      // Distinct values, so that a value sent under another parameter's key shows.
      const values = Array.from({ length: call.length }, (_, i) => `${wrapper} ${i}`);
      await call(...values);
      expect(host.calls, wrapper).toHaveLength(sent.length + 1);
      const { name, args } = host.calls.at(-1)!;
      expect(Object.keys(COMMANDS), wrapper).toContain(name);
      const keys: readonly string[] = COMMANDS[name as CommandName];
      expect(Object.keys(args).sort(), wrapper).toEqual([...keys].sort());
      expect(keys.map((key) => args[key]), wrapper).toEqual(values);
      sent.push(name);
    }
    expect(sent.length).toBeGreaterThan(0);
    expect(new Set(sent).size, 'two wrappers send one command').toBe(sent.length);
  });

  it('each subscription listens to an event of the table', () => {
    const host = new FakeHost();
    for (const [wrapper, subscribe] of subscriptions) {
      const stop = subscribe(() => {});
      const events = [...host.listeners].filter(([, set]) => set.size > 0).map(([event]) => event);
      expect(events, wrapper).toHaveLength(1);
      expect(EVENTS, wrapper).toContain(events[0]);
      (stop as () => void)();
    }
    expect(subscriptions.length).toBeGreaterThan(0);
  });
});

describe('the fake host holds calls to the command table', () => {
  const refused: [string, string, Record<string, unknown>, string][] = [
    ['an unknown command', 'is_valid_install_cmd', { path: 'C:\\' }, 'Command is_valid_install_cmd not found'],
    [
      'a renamed key',
      'is_valid_warframe_install_cmd',
      { dir: 'C:\\' },
      'invalid args `path` for command `is_valid_warframe_install_cmd`: command is_valid_warframe_install_cmd missing required key path',
    ],
    [
      'an undefined value, which JSON leaves out',
      'install_downloaded_depot',
      { contentDir: 'C:\\a', installDir: undefined },
      'invalid args `installDir` for command `install_downloaded_depot`: command install_downloaded_depot missing required key installDir',
    ],
    [
      'missing keys, the first in table order',
      'find_downloaded_depot_cmd',
      { steamPath: null },
      'invalid args `appId` for command `find_downloaded_depot_cmd`: command find_downloaded_depot_cmd missing required key appId',
    ],
  ];

  it.each(refused)('refuses %s in the backend words, as a fault', async (_case, name, args, text) => {
    const handler = vi.fn();
    const host = new FakeHost({ is_valid_warframe_install_cmd: handler, install_downloaded_depot: handler });
    await expect(invoke(name, args)).rejects.toEqual(new Error(text));
    expect(handler).not.toHaveBeenCalled();
    expect(host.takeFaults()).toContain(text);
  });

  it('answers a call with an unknown key, as the backend does, but counts it a fault', async () => {
    const host = new FakeHost({ open_installer: () => null });
    await expect(invoke('open_installer', { path: 'C:\\a.exe', installDir: 'C:\\' })).resolves.toBeNull();
    expect(host.takeFaults()).toEqual(['unknown key `installDir` for command `open_installer`']);
    // A null value is sent, so it is no fault.
    await expect(invoke('find_warframe_install_cmd', { steamPath: null })).resolves.toBeNull();
    expect(host.takeFaults()).toEqual([]);
  });
});

describe('event subscriptions pass on well-formed payloads only', () => {
  const cases: [EventName, (handler: (payload: unknown) => void) => () => void, unknown[], unknown][] = [
    [
      'bootstrapper-download-progress',
      onDownloadProgress,
      [null, 'x', { progress: null }, { progress: 25 }],
      { progress: { downloaded: 250, total: 1000, percentage: 25 } },
    ],
    ['linux-bootstrapper-output', onLinuxOutput, [null, 'x', {}, { line: 3 }], { line: 'wine: starting' }],
    [
      'depot-move-progress',
      onDepotMoveProgress,
      [null, 7, { done: 1 }, { done: '1', total: 2 }, { done: 1, total: null }],
      { done: 1, total: 2 },
    ],
  ];

  it.each(cases)('%s', (event, subscribe, malformed, good) => {
    const host = new FakeHost();
    const handler = vi.fn();
    const stop = subscribe(handler);
    for (const payload of [...malformed, good]) host.emit(event, payload);
    expect(handler.mock.calls).toEqual([[good]]);
    stop();
    host.emit(event, good);
    expect(handler).toHaveBeenCalledTimes(1);
  });
});
