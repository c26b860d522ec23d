import { SERVER_HOST } from './settings';
import type { ServerInfo } from './types';

type Json = Record<string, unknown>;

function asObject(value: unknown): Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Json) : {};
}

/** A value counts as absent only when its key is missing or null: false, 0 and "" are kept. */
function pick(from: Json, key: string, fallback: unknown): unknown {
  const value = Object.hasOwn(from, key) ? from[key] : undefined;
  return value === undefined || value === null ? fallback : value;
}

/**
 * Turns the parsed launcher-info document into a server record, with a default for every
 * missing value. Types are not checked here; the backend refuses a record it cannot read.
 * A top-level null is the one failure, reported by the caller like a failed fetch.
 */
export function normalizeLauncherInfo(doc: unknown): ServerInfo {
  if (doc === null) throw new TypeError("document null au lieu d'un objet");
  const top = asObject(doc);
  const connection = asObject(top['connection']);
  const client = asObject(top['client']);
  return {
    serverName: pick(top, 'serverName', 'corvane'),
    host: pick(connection, 'host', SERVER_HOST),
    httpsPort: pick(connection, 'httpsPort', 443),
    secureConnections: pick(connection, 'secureConnections', true),
    client: {
      warframeVersion: pick(client, 'warframeVersion', null),
      steamAppId: pick(client, 'steamAppId', 230410),
      steamDepotId: pick(client, 'steamDepotId', 230411),
      steamManifestId: pick(client, 'steamManifestId', null),
    },
    launcherMinVersion: pick(top, 'launcherMinVersion', null),
    bootstrapperSha256: pick(top, 'bootstrapperSha256', null),
  } as ServerInfo;
}
