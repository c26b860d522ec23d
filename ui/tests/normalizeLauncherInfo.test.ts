import { describe, expect, it } from 'vitest';
import { normalizeLauncherInfo } from '../src/normalizeLauncherInfo';
import { SERVER_HOST } from '../src/settings';

const SHA256 = 'ceb2b49f089c584a15167cad0f2367ccf7bd68e1ffc07bd9f7f1383eb8b2ce49';

const defaults = {
  serverName: 'corvane',
  host: SERVER_HOST,
  httpsPort: 443,
  secureConnections: true,
  client: {
    warframeVersion: null,
    steamAppId: 230410,
    steamDepotId: 230411,
    steamManifestId: null,
  },
  launcherMinVersion: null,
  bootstrapperSha256: null,
};

describe('normalizeLauncherInfo', () => {
  const cases: [string, unknown, object][] = [
    ['empty object gives every default', {}, defaults],
    ['connection null gives the connection defaults', { connection: null }, defaults],
    ['non-object parts are ignored', { connection: 'x', client: [1, 2] }, defaults],
    ['a top-level number gives defaults', 42, defaults],
    ['a top-level text gives defaults', 'hello', defaults],
    ['a top-level array gives defaults', [{ serverName: 'x' }], defaults],
    ['a top-level boolean gives defaults', true, defaults],
    [
      'false, 0 and empty text are kept as values',
      { serverName: '', connection: { host: '', httpsPort: 0, secureConnections: false } },
      { ...defaults, serverName: '', host: '', httpsPort: 0, secureConnections: false },
    ],
    [
      'host, port and TLS are read only inside connection',
      { host: 'top.example', httpsPort: 8443, secureConnections: false },
      defaults,
    ],
    [
      'null values fall back to defaults',
      { serverName: null, client: { steamAppId: null, steamManifestId: null } },
      defaults,
    ],
    [
      'values are carried unchanged, wrong types included; unknown keys dropped',
      {
        serverName: 'Corvane',
        launcherMinVersion: '0.1.0',
        bootstrapperSha256: SHA256,
        extra: 1,
        connection: { host: 'play.example', httpsPort: '8443', secureConnections: true, x: 1 },
        client: {
          warframeVersion: '2024.10.01',
          steamAppId: 1,
          steamDepotId: 2,
          steamManifestId: '7823450987654321234',
          other: true,
        },
      },
      {
        serverName: 'Corvane',
        host: 'play.example',
        httpsPort: '8443',
        secureConnections: true,
        client: {
          warframeVersion: '2024.10.01',
          steamAppId: 1,
          steamDepotId: 2,
          steamManifestId: '7823450987654321234',
        },
        launcherMinVersion: '0.1.0',
        bootstrapperSha256: SHA256,
      },
    ],
    // Carried as sent, like the other keys: the backend reads 64 hex digits and ignores the rest.
    ...(
      [
        ['in capitals', SHA256.toUpperCase()],
        ['63 digits', SHA256.slice(1)],
        ['not hex', 'g'.repeat(64)],
        ['a number', 42],
        ['an object', { sha256: SHA256 }],
        ['empty', ''],
      ] as [string, unknown][]
    ).map(([form, value]): [string, unknown, object] => [
      `the installer digest ${form} is carried unchanged`,
      { bootstrapperSha256: value },
      { ...defaults, bootstrapperSha256: value },
    ]),
    ['the installer digest null is none', { bootstrapperSha256: null }, defaults],
    [
      'the installer digest is read at the top level only',
      { client: { bootstrapperSha256: SHA256 }, connection: { bootstrapperSha256: SHA256 } },
      defaults,
    ],
  ];

  it.each(cases)('%s', (_name, doc, expected) => {
    expect(normalizeLauncherInfo(doc)).toStrictEqual(expected);
  });

  it('fails on a top-level null', () => {
    expect(() => normalizeLauncherInfo(null)).toThrow();
  });
});
