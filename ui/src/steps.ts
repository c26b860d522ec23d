/** Badge and heading of each step, in wizard order; the shell pairs them with the pages. */
export const STEP_HEADINGS = [
  { badge: null, heading: 'Bienvenue sur le launcher corvane' },
  { badge: '1', heading: 'Connexion au serveur' },
  { badge: '2', heading: 'Installation Warframe' },
  { badge: '3', heading: 'Version de Warframe requise' },
  { badge: '4', heading: 'Bootstrapper OpenWF' },
  { badge: '5', heading: 'Configuration de connexion' },
  { badge: '6', heading: 'Tout est prêt' },
] as const;
