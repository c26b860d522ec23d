import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { invoke } from '../src/bridge';
import {
  COMMAND_ARGS,
  EVENTS,
  onDepotMoveProgress,
  onDownloadProgress,
  onLinuxOutput,
  type EventName,
} from '../src/commands';
import { FakeHost } from './fakeHost';

// Tests run under happy-dom, whose URL is not Node's: the path is built with node:path.
const backendDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');
const backendFile = (name: string) => readFileSync(join(backendDir, name), 'utf8');

describe('the page contract matches the backend', () => {
  it('has the command table of src/commands.cpp, keys in order', () => {
    const lines = backendFile('commands.cpp')
      .split('\n')
      .filter((line) => /^\s*command</.test(line));
    const table: Record<string, string[]> = {};
    for (const line of lines) {
      // command<fn>("name", Runs, "key1", "key2"), fn possibly qualified
      const m = /^\s*command<[\w:]+>\s*\(\s*"([^"]+)"\s*,\s*\w+\s*((?:,\s*"[^"]*"\s*)*)\)\s*,?\s*$/.exec(line);
      expect(m, `unread table line: ${line}`).not.toBeNull();
      table[m![1]!] = [...m![2]!.matchAll(/"([^"]*)"/g)].map((k) => k[1]!);
    }
    expect(table).toEqual(COMMAND_ARGS);
  });

  it('has the event names the backend emits', () => {
    const emitted = readdirSync(backendDir)
      .filter((file) => file.endsWith('.hpp'))
      .flatMap((file) => [...backendFile(file).matchAll(/\bk\w+Event\s*=\s*"([^"]+)"/g)].map((m) => m[1]));
    expect(emitted.sort()).toEqual(Object.values(EVENTS).sort());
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
    await expect(invoke(name, args)).rejects.toBe(text);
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
      EVENTS.downloadProgress,
      onDownloadProgress,
      [null, 'x', { progress: null }, { progress: 25 }],
      { progress: { downloaded: 250, total: 1000, percentage: 25 } },
    ],
    [EVENTS.linuxOutput, onLinuxOutput, [null, 'x', {}, { line: 3 }], { line: 'wine: starting' }],
    [
      EVENTS.depotMoveProgress,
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
