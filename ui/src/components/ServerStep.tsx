import { useCallback, useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { normalizeLauncherInfo } from '../normalizeLauncherInfo';
import { LAUNCHER_INFO_URL, PRODUCT_VERSION } from '../settings';
import { useShowing } from '../showing';
import type { StepProps } from '../types';
import { isNewerVersion } from '../version';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

/** GETs and normalises the launcher-info document; a failure's description is `String(error)`. */
async function fetchLauncherInfo() {
  const response = await fetch(LAUNCHER_INFO_URL, { credentials: 'omit' });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return normalizeLauncherInfo(await response.json());
}

export function ServerStep({ ctx, setCtx, setNav }: StepProps) {
  // The entry fetch starts with the page, so Next never shows enabled before it.
  const [fetching, setFetching] = useState(true);
  const [fetchError, setFetchError] = useState<string | null>(null);
  const guard = useShowing();
  const { serverInfo } = ctx;
  // The server's minimum version of this program, when it is readable and above this one.
  const required = serverInfo?.launcherMinVersion;
  const minVersion = isNewerVersion(required, PRODUCT_VERSION) ? String(required).trim() : null;

  const runFetch = useCallback(async () => {
    setFetching(true);
    setFetchError(null);
    try {
      const info = await guard(fetchLauncherInfo());
      setCtx((prev) => ({ ...prev, serverInfo: info }));
    } catch (e) {
      setFetchError(`Impossible de joindre le serveur : ${String(e)}`);
    } finally {
      setFetching(false);
    }
  }, [guard, setCtx]);

  useEffect(() => {
    void runFetch();
  }, [runFetch]);

  useLayoutEffect(
    () => setNav({ nextEnabled: serverInfo !== null && !fetching, onNext: undefined }),
    [setNav, serverInfo, fetching],
  );

  return (
    <div class="panel">
      <SectionHead step={1} />
      {fetching && <p class="hint">Récupération des informations du serveur...</p>}
      {serverInfo && !fetching && (
        <p class="hint">
          Connecté à {String(serverInfo.serverName)} — version de jeu requise :{' '}
          {String(serverInfo.client.warframeVersion ?? 'non publiée pour le moment')}.
        </p>
      )}
      {/* A warning only: the player may still go on with the installer they have. */}
      {minVersion !== null && !fetching && (
        <StatusBanner kind="warning">
          Ce serveur demande l'installeur en version {minVersion} ou plus récente ; tu as la
          version {PRODUCT_VERSION}. Télécharge la dernière version de l'installeur avant de
          continuer.
        </StatusBanner>
      )}
      {fetchError && (
        <>
          <StatusBanner kind="error">{fetchError}</StatusBanner>
          <button
            type="button"
            class="secondary"
            style={{ marginTop: '12px' }}
            onClick={() => void runFetch()}
          >
            Réessayer
          </button>
        </>
      )}
    </div>
  );
}
