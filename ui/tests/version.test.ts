import { describe, expect, it } from 'vitest';
import { isNewerVersion } from '../src/version';

describe('isNewerVersion compares dotted numbers', () => {
  it.each<[required: string, current: string, newer: boolean]>([
    ['0.10.0', '0.9.0', true], // numbers, not text
    ['0.9.0', '0.10.0', false],
    ['1.2', '1.2.0', false], // a missing part is 0
    ['1.2.0.0.1', '1.2', true],
    ['01.002', '1.2', false], // leading zeros
    ['9007199254740993', '9007199254740992', true], // past 2^53, where JS numbers meet
  ])('%s against %s: %s', (required, current, newer) => {
    expect(isNewerVersion(required, current)).toBe(newer);
  });
});
