/** Requirements on the game side of the server record. Optional values travel as JSON null. */
export interface ClientInfo {
  warframeVersion: string | null;
  steamAppId: number;
  steamDepotId: number;
  steamManifestId: string | null;
}

/**
 * The target server, as the page builds it from the launcher-info document and sends it back
 * as the `server` argument. The page checks no types: the backend refuses a malformed record.
 */
export interface ServerInfo {
  serverName: string;
  host: string;
  httpsPort: number;
  secureConnections: boolean;
  client: ClientInfo;
  launcherMinVersion: string | null;
  /** The installer's SHA-256 as the server publishes it; the backend reads only 64 hex digits. */
  bootstrapperSha256: string | null;
}

/** The wizard's shared state; it lives as long as the page and is never reset. */
export interface WizardContext {
  serverInfo: ServerInfo | null;
  steamPath: string | null;
  steamPathManual: boolean;
  installDir: string | null;
}

export const initialContext: WizardContext = {
  serverInfo: null,
  steamPath: null,
  steamPathManual: false,
  installDir: null,
};

export type ButtonStyle = 'primary' | 'secondary' | 'gold';

export interface NavState {
  showBack: boolean;
  nextEnabled: boolean;
  nextLabel: string;
  nextStyle: ButtonStyle;
  onNext?: (() => void) | undefined;
}

export const defaultNav: Readonly<NavState> = Object.freeze({
  showBack: true,
  nextEnabled: true,
  nextLabel: 'Suivant',
  nextStyle: 'primary',
});

/** A patch of the navigation bar: a key present with undefined or null clears that field. */
export type NavPatch = { [K in keyof NavState]?: NavState[K] | null };

export function mergeNav(current: NavState, patch: NavPatch): NavState {
  const next: Record<string, unknown> = { ...current };
  for (const key of Object.keys(patch) as (keyof NavState)[]) {
    const value = patch[key];
    if (value === undefined || value === null) delete next[key];
    else next[key] = value;
  }
  return next as unknown as NavState;
}

export type CtxUpdater = (prev: WizardContext) => WizardContext;

/** What the shell hands every page. */
export interface StepProps {
  ctx: WizardContext;
  setCtx: (update: CtxUpdater) => void;
  setNav: (patch: NavPatch) => void;
}

/** A backend answer counts as a folder only when it is a non-empty path. */
export function isFound(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}
