import type { ServerInfo, WizardContext } from '../src/types';
import { initialContext } from '../src/types';

export const server: ServerInfo = {
  serverName: 'Corvane Prime',
  host: 'play.corvane.example',
  httpsPort: 443,
  secureConnections: true,
  client: {
    warframeVersion: '2024.10.01',
    steamAppId: 230410,
    steamDepotId: 230411,
    steamManifestId: '7823450987654321234',
  },
  launcherMinVersion: null,
  bootstrapperSha256: null,
};

export function context(fields: Partial<WizardContext> = {}): WizardContext {
  return { ...initialContext, ...fields };
}
