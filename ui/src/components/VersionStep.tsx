import { useLayoutEffect, useState } from 'preact/hooks';
import { openUrl, writeClipboard } from '../bridge';
import { depotCommand } from '../depotCommand';
import { useShowing } from '../showing';
import type { StepProps } from '../types';
import { SectionHead } from './SectionHead';
import { StatusBanner } from './StatusBanner';

export function VersionStep({ ctx, setNav }: StepProps) {
  const [commandCopied, setCommandCopied] = useState(false);
  const guard = useShowing();
  const { serverInfo } = ctx;
  const command = depotCommand(serverInfo);
  const line = command.kind === 'ready' ? command.line : '';

  useLayoutEffect(() => setNav({}), [setNav]);

  const copy = () => {
    if (command.kind !== 'ready') return;
    guard(writeClipboard(command.line)).then(
      () => setCommandCopied(true),
      () => {},
    );
  };
  const openConsole = () => {
    openUrl('steam://nav/console').catch(() => {});
  };

  return (
    <div class="panel">
      <SectionHead step={3} />
      <p class="hint">
        Ce serveur cible une version précise de Warframe, pas la dernière disponible. Il faut
        télécharger cette version précise via la console Steam.
      </p>
      <p class="hint" style={{ marginTop: '10px' }}>
        Ce launcher ne touche jamais à ton compte Steam : il copie juste la commande pour toi. Tu la
        colles et l'exécutes toi-même, dans Steam.
      </p>
      {serverInfo && (
        <p style={{ fontWeight: 700, marginTop: '14px' }}>
          Version requise : {String(serverInfo.client.warframeVersion ?? 'inconnue')}
        </p>
      )}
      {command.kind === 'no-manifest' || command.kind === 'invalid' ? (
        <StatusBanner kind="error">
          {command.kind === 'no-manifest'
            ? "Le serveur n'a pas encore publié l'identifiant de manifeste de cette version : la commande Steam ne peut pas être construite. Reviens à l'étape 1 plus tard pour réessayer."
            : "Les identifiants Steam publiés par le serveur ne sont pas des nombres valides : la commande Steam n'est pas construite."}
        </StatusBanner>
      ) : (
        <div class="path-display" style={{ fontFamily: "'Courier New', monospace" }}>
          {line}
        </div>
      )}
      <div class="btn-row" style={{ marginTop: '12px' }}>
        <button type="button" class="secondary" disabled={!line} onClick={copy}>
          Copier la commande
        </button>
        <button type="button" class="secondary" onClick={openConsole}>
          Ouvrir la console Steam
        </button>
      </div>
      {commandCopied && (
        <p class="hint" role="status" style={{ marginTop: '10px', color: 'var(--success)' }}>
          Commande copiée dans le presse-papier !
        </p>
      )}
      <StatusBanner kind="warning">
        Attends que le téléchargement soit <strong>entièrement terminé</strong> avant de cliquer sur
        « Suivant ». La console Steam affiche elle-même la progression, puis une ligne{' '}
        <code>Depot download complete</code> une fois fini — ce n'est pas dans l'onglet
        Téléchargements habituel de Steam, tout se passe dans cette fenêtre de console. Cliquer trop
        tôt fera juste échouer la détection à l'étape suivante, rien de grave, mais ça fait perdre du
        temps.
      </StatusBanner>
      <p class="hint" style={{ marginTop: '16px', color: 'var(--gold)' }}>
        Important : Steam ne télécharge jamais vers le dossier choisi à l'étape précédente — cette
        commande dépose toujours les fichiers dans un dossier technique séparé, sous ton installation
        Steam. L'étape suivante détecte ce dossier et propose d'y déplacer automatiquement les
        fichiers vers l'emplacement choisi.
      </p>
      <p class="hint" style={{ marginTop: '16px' }}>
        Pré-requis Steam : Warframe doit être dans ta bibliothèque Steam. Sur la fiche du jeu dans le
        magasin Steam, cliquer sur « Ajouter à la bibliothèque » suffit — pas besoin de l'installer
        ou de le lancer.
      </p>
      <p class="hint" style={{ marginTop: '10px' }}>
        Si Steam répond « missing license for depot (No subscription) » : c'est le signe que cette
        étape n'a pas encore été faite sur ce compte.
      </p>
    </div>
  );
}
