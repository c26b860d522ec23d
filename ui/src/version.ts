const DOTTED = /^[0-9]+(\.[0-9]+)*$/;

/** The numbers of a dotted version ("1.10.2"), null for anything else ("v1", "1.2-beta", 2). */
function numbers(version: unknown): string[] | null {
  if (typeof version !== 'string' || !DOTTED.test(version.trim())) return null;
  // Kept as digit strings: a number past 2^53 still compares exactly.
  return version
    .trim()
    .split('.')
    .map((n) => n.replace(/^0+(?=[0-9])/, ''));
}

function compareNumber(a: string, b: string): number {
  if (a.length !== b.length) return a.length - b.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * True when `required` is a readable version above `current`. A missing part counts as 0
 * ("1.2" is "1.2.0"); an unreadable version is no requirement.
 */
export function isNewerVersion(required: unknown, current: string): boolean {
  const want = numbers(required);
  const have = numbers(current);
  if (!want || !have) return false;
  for (let i = 0; i < Math.max(want.length, have.length); i++) {
    const order = compareNumber(want[i] ?? '0', have[i] ?? '0');
    if (order !== 0) return order > 0;
  }
  return false;
}
