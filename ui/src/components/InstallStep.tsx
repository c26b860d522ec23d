import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { pickFolder } from '../bridge';
import {
  detectSteamPath,
  findWarframeInstall,
  isValidSteamInstall,
  isValidWarframeInstall,
  suggestInstallTarget,
} from '../commands';
import { GAME_EXECUTABLE } from '../generated/backend';
import { useShowing } from '../showing';
import { isFound, type StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

const STEAM_PICKER_TITLE = "Dossier d'installation de Steam";
const GAME_PICKER_TITLE = "Dossier d'installation de Warframe";
const gap10 = { marginTop: '10px' };

/** A failed call or dialog just stops its action: this page shows no error of its own. */
function run(action: () => Promise<void>): void {
  action().catch(() => {});
}

export function InstallStep({ ctx, setCtx, setNav }: StepProps) {
  const [steamValid, setSteamValid] = useState<boolean | null>(null);
  const [gameValid, setGameValid] = useState<boolean | null>(null);
  const detectionStarted = useRef(false);
  // Validity answers count only for the folder this page set last (actions may interleave).
  const lastSteam = useRef<string | null>(null);
  const lastInstall = useRef<string | null>(null);
  const guard = useShowing();
  const { steamPath, installDir } = ctx;

  const setInstallFolder = async (folder: string) => {
    lastInstall.current = folder;
    setCtx((prev) => ({ ...prev, installDir: folder }));
    const valid = await guard(isValidWarframeInstall(folder));
    if (lastInstall.current === folder) setGameValid(valid === true);
  };

  const locateGame = async (steam: string | null) => {
    const found = await guard(findWarframeInstall(steam));
    if (isFound(found)) {
      await setInstallFolder(found);
      return;
    }
    const suggested = await guard(suggestInstallTarget(steam));
    if (isFound(suggested)) await setInstallFolder(suggested);
  };

  const setSteamFolder = async (folder: string, manual: boolean) => {
    lastSteam.current = folder;
    setCtx((prev) => ({ ...prev, steamPath: folder, steamPathManual: manual }));
    const valid = await guard(isValidSteamInstall(folder));
    if (lastSteam.current === folder) setSteamValid(valid === true);
    // A detected Steam folder is not passed on: the backend then searches every library.
    await locateGame(manual ? folder : null);
  };

  useEffect(() => {
    if (detectionStarted.current) return;
    detectionStarted.current = true;
    run(async () => {
      const detected = await guard(detectSteamPath());
      if (isFound(detected)) await setSteamFolder(detected, false);
      else await locateGame(null);
    });
    // Entry actions run once per showing.
  }, []);

  useLayoutEffect(() => setNav({ nextEnabled: isFound(installDir) }), [setNav, installDir]);

  const chooseSteam = () =>
    run(async () => {
      const folder = await guard(pickFolder(STEAM_PICKER_TITLE));
      if (isFound(folder)) await setSteamFolder(folder, true);
    });
  const chooseInstall = () =>
    run(async () => {
      const folder = await guard(pickFolder(GAME_PICKER_TITLE));
      if (isFound(folder)) await setInstallFolder(folder);
    });

  return (
    <div class="panel">
      <SectionHead step={2} />
      <p class="hint">
        Dossier d'installation de Steam (utilisé pour retrouvé l'installation de la version
        spécifique de Warframe) :
      </p>
      {steamPath && <div class="path-display">{steamPath}</div>}
      {steamValid === false && (
        <p class="hint" role="status" style={{ ...gap10, color: 'var(--error)' }}>
          Ce dossier ne ressemble pas à une installation Steam valide (pas de sous-dossier
          "steamapps"). Vérifie le chemin.
        </p>
      )}
      {!steamPath && (
        <p class="hint" style={gap10}>
          Steam non détecté automatiquement — indique son dossier d'installation manuellement.
        </p>
      )}
      <button type="button" class="secondary" style={gap10} onClick={chooseSteam}>
        {steamPath ? 'Changer...' : 'Choisir un dossier...'}
      </button>

      <p class="hint" style={{ marginTop: '20px' }}>
        Dossier de destination pour l'installation Warframe dédiée à ce serveur privé :
      </p>
      <StatusBanner kind="warning">
        Ce n'est <strong>pas</strong> le dossier où Warframe est déjà installé officiellement.
        Choisis (ou laisse créer) un dossier tout neuf, séparé de ton installation Warframe
        habituelle — ce launcher va y placer une version précise du jeu, différente de celle que
        Steam maintient à jour normalement. Les deux installations coexistent, indépendantes l'une
        de l'autre.
      </StatusBanner>
      {installDir && <div class="path-display">{installDir}</div>}
      {gameValid === true && (
        <p class="hint" role="status" style={{ ...gap10, color: 'var(--success)' }}>
          {GAME_EXECUTABLE} trouvé — c'est bon.
        </p>
      )}
      {gameValid === false && (
        <p class="hint" role="status" style={{ ...gap10, color: 'var(--gold)' }}>
          Warframe n'est pas encore installé ici — c'est normal si tu ne l'as pas encore
          téléchargé. L'étape suivante te donne la commande Steam pour ça.
        </p>
      )}
      {!installDir && (
        <p class="hint" style={gap10}>
          Installation non détectée automatiquement — choisis le dossier manuellement.
        </p>
      )}
      <button type="button" class="secondary" style={gap10} onClick={chooseInstall}>
        Choisir un dossier...
      </button>
    </div>
  );
}
