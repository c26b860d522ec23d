import { useLayoutEffect, useState } from 'preact/hooks';
import { closeWindow, errorText } from '../bridge';
import { createDesktopShortcut } from '../commands';
import { useShowing } from '../showing';
import type { StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner, useSupportLog } from './StatusBanner';

type ShortcutStatus = 'idle' | 'done' | 'error';

function close(): void {
  closeWindow().catch((e: unknown) => console.error('Failed to close window:', e));
}

export function FinishStep({ ctx, setNav }: StepProps) {
  const [shortcutStatus, setShortcutStatus] = useState<ShortcutStatus>('idle');
  const [shortcutError, setShortcutError] = useState<string | null>(null);
  const guard = useShowing();
  const log = useSupportLog();
  const { installDir } = ctx;

  useLayoutEffect(
    () => setNav({ nextLabel: 'Terminer', nextStyle: 'gold', onNext: close }),
    [setNav],
  );

  const createShortcut = async () => {
    if (!installDir) return;
    setShortcutStatus('idle');
    setShortcutError(null);
    try {
      await guard(createDesktopShortcut(installDir));
      setShortcutStatus('done');
    } catch (e) {
      setShortcutError(errorText(e));
      setShortcutStatus('error');
    }
  };

  return (
    <div class="panel">
      <SectionHead step={6} />
      <p class="hint">
        Crée un raccourci sur le Bureau pour lancer Warframe Corvane directement la prochaine fois,
        sans repasser par ce launcher.
      </p>
      <button
        type="button"
        class="gold"
        style={{ marginTop: '14px' }}
        onClick={() => void createShortcut()}
      >
        Créer un raccourci "Warframe Corvane" sur le Bureau
      </button>
      {shortcutStatus === 'done' && (
        <StatusBanner kind="success">Raccourci créé sur le Bureau.</StatusBanner>
      )}
      {shortcutStatus === 'error' && (
        <StatusBanner kind="error">Impossible de créer le raccourci : {shortcutError}</StatusBanner>
      )}
      <p class="hint" style={{ marginTop: '20px' }}>
        En cas de souci, le journal garde la trace de ce que le launcher a fait : joins-le à ta
        demande d'aide. {log.button}
      </p>
      {log.failure}
    </div>
  );
}
