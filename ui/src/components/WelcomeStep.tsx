import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { openUrl } from '../bridge';
import { isWindows as askIsWindows } from '../commands';
import { REGISTER_URL } from '../settings';
import { useShowing } from '../showing';
import { STEP_HEADINGS } from '../steps';
import type { StepProps } from '../types';

const listStyle = { marginTop: '4px', paddingLeft: '18px' };

export function WelcomeStep({ setNav }: StepProps) {
  const [isWindows, setIsWindows] = useState<boolean | null>(null);
  const guard = useShowing();

  useLayoutEffect(() => setNav({ showBack: false }), [setNav]);
  useEffect(() => {
    guard(askIsWindows()).then(setIsWindows, () => {});
  }, [guard]);

  // The wizard never leaves its page: the address opens in the system's browser instead.
  const openRegister = (e: Event) => {
    e.preventDefault();
    openUrl(REGISTER_URL).catch(() => {});
  };

  return (
    <div class="panel">
      <div class="eyebrow">OpenWF · Terminal d'accès</div>
      <h1 tabIndex={-1}>{STEP_HEADINGS[0].heading}</h1>
      <p class="hint">
        Ce launcher configure une installation de Warframe spécifique pour se connecter au serveur
        privé Corvane.
      </p>
      <p class="hint" style={{ marginTop: '12px' }}>
        Il ne télécharge et ne fournit aucun fichier du jeu lui-même. Warframe reste la propriété de
        Digital Extremes, installé et mis à jour via ton propre compte Steam.
      </p>
      <p class="hint" style={{ marginTop: '12px' }}>
        Rôle du launcher :
      </p>
      <ol class="hint" style={listStyle}>
        <li>Vérifie la version de Warframe nécessaire pour ce serveur.</li>
        <li>Repère où Warframe doit être récupéré et installé.</li>
        <li>Installe le Bootstrapper OpenWF (téléchargé en direct depuis le site officiel).</li>
        <li>Configure le fichier de connexion pour pointer vers le serveur privé Corvane.</li>
        <li>Créé un raccourci sur le bureau.</li>
      </ol>
      <p class="hint" style={{ marginTop: '12px' }}>
        Pré-requis :
      </p>
      <ol class="hint" style={listStyle}>
        <li>Warframe doit être ajouté à ta bibliothèque Steam (pas besoin de le télécharger).</li>
        <li>
          Créer un compte sur le serveur Corvane :{' '}
          <a href={REGISTER_URL} onClick={openRegister}>
            {REGISTER_URL}
          </a>
        </li>
        {isWindows === false && (
          <li>Wine doit être installé (nécessaire pour le Bootstrapper OpenWF).</li>
        )}
      </ol>
    </div>
  );
}
