const ONE_DECIMAL = new Intl.NumberFormat('fr-FR', {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

// Decimal units, like the sizes the system's file manager shows; largest first.
const UNITS: [size: number, name: string][] = [
  [1e9, 'Go'],
  [1e6, 'Mo'],
  [1e3, 'ko'],
];

/**
 * "12,3 Go sur 48,0 Go": both figures in the total's unit so they read side by side. Below 1 Mo
 * the figure stays in ko, one unit and one format for everything. A non-breaking space ties each
 * number to its unit, as the French format does.
 */
export function byteProgressText(done: number, total: number): string {
  const [size, name] = UNITS.find(([s]) => total >= s) ?? UNITS[UNITS.length - 1]!;
  const figure = (bytes: number) => `${ONE_DECIMAL.format(bytes / size)}\u00a0${name}`;
  return `${figure(done)} sur ${figure(total)}`;
}

/** "42 %", as a progress bar's spoken value: a whole number, tied to its sign. */
export function percentText(percent: number): string {
  return `${Math.round(percent)}\u00a0%`;
}
