import { describe, expect, it } from 'vitest';
import { invoke, pickFolder, setBridge } from '../src/bridge';
import { FakeHost } from './fakeHost';

describe('bridge', () => {
  it('rejects with the bare error text, whatever the host rejected with', async () => {
    // The fake host refuses an unknown command as an Error, in the backend's words.
    const host = new FakeHost();
    await expect(invoke('boom', { a: 1 })).rejects.toBe('Command boom not found');
    host.pickFolder = () => Promise.reject('dialog failed');
    await expect(pickFolder('t')).rejects.toBe('dialog failed');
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
    await expect(invoke('is_windows')).rejects.toBeTypeOf('string');
  });
});
