import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { errorText, joinPath } from '../bridge';
import {
  CANCELLED,
  cancelLongWork,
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
import { cancelDepotMove, startDepotMove, useDepotMove, type MoveOutcome } from '../depotMove';
import { byteProgressText, percentText } from '../format';
import { GAME_EXECUTABLE, INSTALLER_FILE_NAME } from '../generated/backend';
import { OPENWF_SITE_HOST } from '../settings';
import { useShowing } from '../showing';
import { isFound, type StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

const MOVE_CANCELLED =
  'Déplacement annulé — les fichiers téléchargés sont restés à leur place. Tu peux relancer le déplacement quand tu veux.';
const DOWNLOAD_CANCELLED = 'Téléchargement annulé. Tu peux le relancer quand tu veux.';

/** What the step last has to say: a failure, or long work the player cancelled. */
type Notice = { kind: 'error' | 'info'; text: string };

/** A failure under its prefix; the player's own cancel as the calm `cancelled` text. */
function noticeOf(e: unknown, prefix: string, cancelled: string): Notice {
  const text = errorText(e);
  return text === CANCELLED
    ? { kind: 'info', text: cancelled }
    : { kind: 'error', text: prefix + text };
}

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

/** "Annuler" beside the bar of long work; disabled from the click until the work answers. */
function CancelRow({
  bar,
  asked,
  onCancel,
}: {
  bar: ComponentChildren;
  asked: boolean;
  onCancel: () => void;
}) {
  return (
    <div class="progress-row">
      {bar}
      <button type="button" class="secondary" disabled={asked} onClick={onCancel}>
        Annuler
      </button>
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
  const [wineRunning, setWineRunning] = useState(false);
  const [wineDone, setWineDone] = useState(false);
  // Cancel of the download (alone, or the first part of the Linux run) asked, not yet answered.
  const [downloadCancelAsked, setDownloadCancelAsked] = useState(false);
  const [outputLines, setOutputLines] = useState<string[]>([]);
  const [notice, setNotice] = useState<Notice | null>(null);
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
    setNotice(noticeOf(e, 'Impossible de déplacer les fichiers : ', MOVE_CANCELLED));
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
    if (startDepotMove(depotDir, installDir)) setNotice(null);
  };

  const cancelDownload = () => {
    setDownloadCancelAsked(true);
    // Refused, the download goes on: Cancel is offered again.
    cancelLongWork().catch(() => setDownloadCancelAsked(false));
  };

  // Not guarded: a download goes on after the page is left, and its installer still opens.
  const downloadAndInstall = async () => {
    if (!installDir) return;
    setDownloading(true);
    setDownloadCancelAsked(false);
    setNotice(null);
    try {
      const destPath = await joinPath(installDir, INSTALLER_FILE_NAME);
      await downloadBootstrapper(destPath, serverInfo);
      await openInstaller(destPath);
    } catch (e) {
      setNotice(noticeOf(e, 'Téléchargement du Bootstrapper impossible : ', DOWNLOAD_CANCELLED));
    } finally {
      setDownloading(false);
    }
  };

  const runWithWine = async () => {
    if (!installDir) return;
    setWineRunning(true);
    setWineDone(false);
    setDownloadCancelAsked(false);
    // The last run's bar would show until this run's first event.
    setDownloadProgress(null);
    setOutputLines([]);
    setNotice(null);
    try {
      await runLinuxBootstrapper(installDir, serverInfo);
      setWineDone(true);
    } catch (e) {
      setNotice(
        noticeOf(e, "L'installation du Bootstrapper avec Wine a échoué : ", DOWNLOAD_CANCELLED),
      );
    } finally {
      setWineRunning(false);
    }
  };

  // Keyed: a new notice starts without the last one's log failure.
  const noticeBanner = notice && (
    <StatusBanner key={notice.text} kind={notice.kind}>
      {notice.text}
    </StatusBanner>
  );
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
          {GAME_EXECUTABLE} introuvable dans {installDir || 'le dossier choisi'}. As-tu lancé la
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
        {runningMove && (
          <CancelRow
            bar={
              moveProgress && (
                <ProgressBar
                  percent={movePercent(moveProgress)}
                  label="Déplacement des fichiers"
                  valueText={byteProgressText(moveProgress.done, moveProgress.total)}
                />
              )
            }
            asked={runningMove.cancelling}
            onCancel={cancelDepotMove}
          />
        )}
        {runningMove && moveProgress && (
          <p class="progress-figure">{byteProgressText(moveProgress.done, moveProgress.total)}</p>
        )}
        {noticeBanner}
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
        {downloading && (
          <CancelRow bar={downloadBar} asked={downloadCancelAsked} onCancel={cancelDownload} />
        )}
        {noticeBanner}
      </div>
    );
  }

  return (
    <div class="panel">
      <SectionHead step={4} />
      <p class="hint">
        Le launcher va télécharger l'installeur officiel d'OpenWF directement depuis{' '}
        {OPENWF_SITE_HOST} dans le dossier Warframe et le lancer avec Wine (jamais une copie
        hébergée par ce launcher). Nécessite Wine.
      </p>
      <button
        type="button"
        class="primary"
        style={{ marginTop: '14px' }}
        disabled={wineRunning}
        onClick={() => void runWithWine()}
      >
        {wineRunning ? 'En cours...' : 'Lancer le Bootstrapper'}
      </button>
      {/* Only the download can be cancelled: its end is the run's first output line. */}
      {wineRunning &&
        (outputLines.length === 0 ? (
          <CancelRow bar={downloadBar} asked={downloadCancelAsked} onCancel={cancelDownload} />
        ) : (
          downloadBar
        ))}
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
      {wineDone && <StatusBanner kind="success">Terminé.</StatusBanner>}
      {noticeBanner}
    </div>
  );
}
