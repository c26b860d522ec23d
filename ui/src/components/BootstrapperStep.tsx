import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText, joinPath } from '../bridge';
import {
  downloadBootstrapper,
  findDownloadedDepot,
  isValidWarframeInstall,
  isWindows as askIsWindows,
  onDownloadProgress,
  onLinuxOutput,
  openInstaller,
  runLinuxBootstrapper,
  type DepotMovePayload,
  type DownloadProgress,
} from '../commands';
import { startDepotMove, useDepotMove, type MoveOutcome } from '../depotMove';
import { byteProgressText, percentText } from '../format';
import { OPENWF_SITE_HOST } from '../settings';
import { useShowing } from '../showing';
import { isFound, type StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

const INSTALLER_NAME = 'Bootstrapper Setup.exe';

function movePercent({ done, total }: DepotMovePayload): number {
  return total > 0 ? Math.min(100, Math.max(0, (done / total) * 100)) : 0;
}

/** `label` names the bar for screen readers; `valueText` is what they say for its value. */
function ProgressBar({
  percent,
  label,
  valueText,
}: {
  percent: number;
  label: string;
  valueText?: string;
}) {
  const now = Math.round(Math.min(100, Math.max(0, percent)));
  return (
    <div
      class="progress-track"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={now}
      aria-valuetext={valueText ?? percentText(now)}
    >
      <div class="progress-fill" style={{ width: `${percent}%` }} />
    </div>
  );
}

export function BootstrapperStep({ ctx, setNav }: StepProps) {
  const [gameValid, setGameValid] = useState<boolean | null>(null);
  const [isWindows, setIsWindows] = useState<boolean | null>(null);
  const [depotDir, setDepotDir] = useState<string | null>(null);
  // From a move's end until its re-check answers: the button is not offered again meanwhile.
  const [afterMove, setAfterMove] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState<DownloadProgress | null>(null);
  const [scriptRunning, setScriptRunning] = useState(false);
  const [scriptDone, setScriptDone] = useState(false);
  const [outputLines, setOutputLines] = useState<string[]>([]);
  const [stepError, setStepError] = useState<string | null>(null);
  const outputBox = useRef<HTMLPreElement>(null);
  const guard = useShowing();
  const { installDir, serverInfo, steamPath, steamPathManual } = ctx;

  /** Throws when a call fails, leaving `gameValid` as it was; the move reports that. */
  const check = async () => {
    if (!installDir) {
      setGameValid(false);
      return;
    }
    const valid = await guard(isValidWarframeInstall(installDir));
    setGameValid(valid === true);
    if (valid !== true && serverInfo) {
      const found = await guard(
        findDownloadedDepot(
          serverInfo.client.steamAppId,
          serverInfo.client.steamDepotId,
          steamPathManual ? steamPath : null,
        ),
      );
      setDepotDir(isFound(found) ? found : null);
    } else {
      setDepotDir(null);
    }
  };
  const recheck = () => {
    check().catch(() => {});
  };
  const moveFailed = (e: unknown) => {
    setStepError(`Impossible de déplacer les fichiers : ${errorText(e)}`);
  };
  const moveEnded = (outcome: MoveOutcome) => {
    if (!outcome.ok) {
      moveFailed(outcome.error);
      return;
    }
    setAfterMove(true);
    check().then(
      () => setAfterMove(false),
      (e: unknown) => {
        moveFailed(e);
        setAfterMove(false);
      },
    );
  };
  const runningMove = useDepotMove(moveEnded);
  const movingFiles = runningMove !== null || afterMove;
  const moveProgress = runningMove?.progress ?? null;

  useEffect(() => {
    guard(askIsWindows()).then(setIsWindows, () => {});
    recheck();
    const stopProgress = onDownloadProgress(({ progress }) => setDownloadProgress(progress));
    const stopOutput = onLinuxOutput(({ line }) => setOutputLines((lines) => [...lines, line]));
    return () => {
      stopProgress();
      stopOutput();
    };
    // Entry actions and subscriptions belong to the showing, not to later renders.
  }, []);

  useLayoutEffect(() => setNav({ nextEnabled: gameValid === true }), [setNav, gameValid]);

  useLayoutEffect(() => {
    const box = outputBox.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [outputLines]);

  // Not guarded: the move goes on after the page is left, and the store keeps what it becomes.
  const move = () => {
    if (!depotDir || !installDir) return;
    if (startDepotMove(depotDir, installDir)) setStepError(null);
  };

  // Not guarded: a download goes on after the page is left, and its installer still opens.
  const downloadAndInstall = async () => {
    if (!installDir) return;
    setDownloading(true);
    setStepError(null);
    try {
      const destPath = await joinPath(installDir, INSTALLER_NAME);
      await downloadBootstrapper(destPath);
      await openInstaller(destPath);
    } catch (e) {
      setStepError(`Téléchargement du Bootstrapper impossible : ${errorText(e)}`);
    } finally {
      setDownloading(false);
    }
  };

  const runScript = async () => {
    if (!installDir) return;
    setScriptRunning(true);
    setScriptDone(false);
    // The last run's bar would show until this run's first event.
    setDownloadProgress(null);
    setOutputLines([]);
    setStepError(null);
    try {
      await runLinuxBootstrapper(installDir);
      setScriptDone(true);
    } catch (e) {
      setStepError(`Le script Bootstrapper a échoué : ${errorText(e)}`);
    } finally {
      setScriptRunning(false);
    }
  };

  const errorBanner = stepError && <StatusBanner kind="error">{stepError}</StatusBanner>;
  const downloadBar = downloadProgress && (
    <ProgressBar
      percent={Number(downloadProgress.percentage) || 0}
      label="Téléchargement du Bootstrapper"
    />
  );

  if (gameValid !== true) {
    return (
      <div class="panel">
        <SectionHead step={4} />
        <StatusBanner kind="warning">
          Warframe.x64.exe introuvable dans {installDir || 'le dossier choisi'}. As-tu lancé la
          commande Steam de l'étape précédente ? Le téléchargement peut prendre un moment selon ta
          connexion — reviens ici une fois terminé.
        </StatusBanner>
        {depotDir && (
          <StatusBanner kind="info">
            Fichiers téléchargés détectés dans {depotDir} (l'emplacement technique où Steam les
            dépose, différent du dossier choisi). Clique pour les déplacer au bon endroit.
          </StatusBanner>
        )}
        <div class="btn-row" style={{ marginTop: '12px' }}>
          <button type="button" class="secondary" onClick={recheck}>
            Revérifier
          </button>
          {(depotDir || movingFiles) && (
            <button type="button" class="primary" disabled={movingFiles} onClick={move}>
              {movingFiles ? 'Déplacement...' : 'Déplacer les fichiers ici'}
            </button>
          )}
        </div>
        {movingFiles && moveProgress && (
          <>
            <ProgressBar
              percent={movePercent(moveProgress)}
              label="Déplacement des fichiers"
              valueText={byteProgressText(moveProgress.done, moveProgress.total)}
            />
            <p class="progress-figure">
              {byteProgressText(moveProgress.done, moveProgress.total)}
            </p>
          </>
        )}
        {errorBanner}
      </div>
    );
  }

  if (isWindows === true) {
    return (
      <div class="panel">
        <SectionHead step={4} />
        <p class="hint">
          Le launcher va télécharger l'installeur officiel du Bootstrapper directement depuis{' '}
          {OPENWF_SITE_HOST} (jamais une copie hébergée par ce launcher) et l'ouvrir — tu verras et
          valideras toi-même l'installeur officiel, comme une installation normale.
        </p>
        <button
          type="button"
          class="primary"
          style={{ marginTop: '14px' }}
          disabled={downloading}
          onClick={() => void downloadAndInstall()}
        >
          {downloading ? 'Téléchargement...' : 'Télécharger et installer'}
        </button>
        {downloading && downloadBar}
        {errorBanner}
      </div>
    );
  }

  return (
    <div class="panel">
      <SectionHead step={4} />
      <p class="hint">
        Le launcher va écrire un petit script dans le dossier Warframe et l'exécuter : il télécharge
        et lance l'installeur DLL officiel d'OpenWF (jamais une copie hébergée par ce launcher).
        Nécessite Wine.
      </p>
      <button
        type="button"
        class="primary"
        style={{ marginTop: '14px' }}
        disabled={scriptRunning}
        onClick={() => void runScript()}
      >
        {scriptRunning ? 'En cours...' : 'Lancer le Bootstrapper'}
      </button>
      {scriptRunning && downloadBar}
      {outputLines.length > 0 && (
        // A Tab stop, so the box scrolls from the keyboard too. One text node per line: a new
        // line is an addition, and "additions" alone has a screen reader say just that line
        // (politely, after what it is saying), never the whole box again.
        <pre
          ref={outputBox}
          class="path-display"
          style={{ marginTop: '12px', maxHeight: '180px', overflowY: 'auto', whiteSpace: 'pre-wrap' }}
          role="log"
          aria-live="polite"
          aria-relevant="additions"
          aria-label="Sortie du Bootstrapper"
          tabIndex={0}
        >
          {outputLines.map((line, i) => (i === 0 ? line : `\n${line}`))}
        </pre>
      )}
      {scriptDone && <StatusBanner kind="success">Terminé.</StatusBanner>}
      {errorBanner}
    </div>
  );
}
