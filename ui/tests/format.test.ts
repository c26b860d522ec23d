import { describe, expect, it } from 'vitest';
import { byteProgressText } from '../src/format';

/**
 * The cases are written with plain spaces; French puts a narrow no-break space between digit
 * groups and a no-break space before the unit.
 */
const french = (text: string) => text.replace(/(\d) (?=\d)/g, '$1\u202f').replace(/ (?=[GMk]o)/g, '\u00a0');

describe('byteProgressText', () => {
  const cases: [string, number, number, string][] = [
    ['Go from 1 Go, done in the same unit', 12_345_678_901, 48_000_000_000, '12,3 Go sur 48,0 Go'],
    ['exactly 1 Go', 0, 1_000_000_000, '0,0 Go sur 1,0 Go'],
    ['just under 1 Go falls to Mo', 500_000_000, 999_999_999, '500,0 Mo sur 1 000,0 Mo'],
    ['Mo from 1 Mo', 250_000, 1_000_000, '0,3 Mo sur 1,0 Mo'],
    ['below 1 Mo stays in ko', 512, 999_999, '0,5 ko sur 1 000,0 ko'],
    ['tiny and empty totals still read in ko', 0, 0, '0,0 ko sur 0,0 ko'],
    ['thousands of Go are grouped', 1_234_500_000_000, 2_000_000_000_000, '1 234,5 Go sur 2 000,0 Go'],
  ];
  it.each(cases)('%s', (_, done, total, text) => {
    expect(byteProgressText(done, total)).toBe(french(text));
  });
});
