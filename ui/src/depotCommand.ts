import type { ServerInfo } from './types';

export type DepotCommand =
  | { kind: 'ready'; line: string }
  | { kind: 'no-record' }
  | { kind: 'no-manifest' }
  | { kind: 'invalid' };

const DIGITS = /^[0-9]+$/;

/**
 * The Steam console line that downloads the server's pinned build. The values come from the
 * server's document unchecked, and the user pastes the line into the Steam console: only plain
 * decimal identifiers make a line, so nothing else can ride along into that console.
 */
export function depotCommand(info: ServerInfo | null): DepotCommand {
  if (!info) return { kind: 'no-record' };
  const { steamAppId, steamDepotId, steamManifestId } = info.client;
  if (steamManifestId === null || steamManifestId === undefined) return { kind: 'no-manifest' };
  // A manifest sent as a JSON number has already lost digits: only its text form is exact.
  if (typeof steamManifestId !== 'string') return { kind: 'invalid' };
  const values = [steamAppId, steamDepotId, steamManifestId].map((v) => String(v));
  if (!values.every((v) => DIGITS.test(v))) return { kind: 'invalid' };
  return { kind: 'ready', line: `download_depot ${values.join(' ')}` };
}
