import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { errorText } from '../bridge';
import { buildConfigPreview, writeClientConfig } from '../commands';
import { useShowing } from '../showing';
import type { StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

export function ConfigStep({ ctx, setNav }: StepProps) {
  const [configPreview, setConfigPreview] = useState('');
  const [writtenPath, setWrittenPath] = useState<string | null>(null);
  const [writeError, setWriteError] = useState<string | null>(null);
  const guard = useShowing();
  const { installDir, serverInfo } = ctx;

  useEffect(() => {
    if (!serverInfo) return;
    // A failed preview leaves the box empty; writing stays possible.
    guard(buildConfigPreview(serverInfo)).then(
      (text) => setConfigPreview(String(text)),
      () => {},
    );
  }, [guard, serverInfo]);

  useLayoutEffect(() => setNav({ nextEnabled: writtenPath !== null }), [setNav, writtenPath]);

  const write = async () => {
    if (!installDir || !serverInfo) return;
    setWriteError(null);
    try {
      const path = await guard(writeClientConfig(installDir, serverInfo));
      setWrittenPath(String(path));
    } catch (e) {
      setWriteError(`Erreur d'écriture : ${errorText(e)}`);
    }
  };

  return (
    <div class="panel">
      <SectionHead step={5} />
      <p class="hint">
        Ce fichier va être écrit (une sauvegarde .bak est faite si un fichier existe déjà). Seuls les
        réglages de connexion sont modifiés.
      </p>
      {/* Informative only: the backend makes the real path with the native separator. */}
      <p class="hint" style={{ marginTop: '8px' }}>
        {`${installDir ?? ''}/OpenWF/Client Config.json`}
      </p>
      <pre class="path-display" style={{ whiteSpace: 'pre-wrap' }}>
        {configPreview}
      </pre>
      <button
        type="button"
        class="primary"
        style={{ marginTop: '12px' }}
        disabled={writtenPath !== null}
        onClick={() => void write()}
      >
        Écrire le fichier
      </button>
      {writtenPath !== null && <StatusBanner kind="success">Écrit : {writtenPath}</StatusBanner>}
      {writeError && <StatusBanner kind="error">{writeError}</StatusBanner>}
    </div>
  );
}
