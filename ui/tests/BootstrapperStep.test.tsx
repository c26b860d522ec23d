import { act, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { BootstrapperStep } from '../src/components/BootstrapperStep';
import { OPENWF_SITE_HOST } from '../src/settings';
import { CANCELLED } from '../src/commands';
import { FakeHost, deferred } from './fakeHost';
import { context, server } from './fixtures';
import { bannerText, renderStep } from './harness';

const DIR = 'D:\\Games\\WarframeCorvane';
const DEPOT = 'C:\\Steam\\steamapps\\content\\app_230410\\depot_230411';
const DEST = `${DIR}\\Bootstrapper Setup.exe`;
const NBSP = '\u00a0';

describe('BootstrapperStep, game not present', () => {
  it('without installDir: "le dossier choisi", no call for the game, Next disabled', async () => {
    const host = new FakeHost({ is_windows: () => true });
    const { container, state } = renderStep(BootstrapperStep, context({ serverInfo: server }));
    await waitFor(() => expect(host.names()).toEqual(['is_windows']));
    expect(container.querySelector('.status.warning')?.textContent).toBe(
      "Warframe.x64.exe introuvable dans le dossier choisi. As-tu lancé la commande Steam de l'étape précédente ? Le téléchargement peut prendre un moment selon ta connexion — reviens ici une fois terminé.",
    );
    expect(state.nav.nextEnabled).toBe(false);
  });

  it('searches the depot with the manual Steam folder only', async () => {
    for (const manual of [true, false]) {
      const host = new FakeHost({ is_valid_warframe_install_cmd: () => false });
      const { unmount } = renderStep(
        BootstrapperStep,
        context({ serverInfo: server, installDir: DIR, steamPath: 'E:\\Steam', steamPathManual: manual }),
      );
      await waitFor(() => expect(host.names()).toContain('find_downloaded_depot_cmd'));
      expect(host.calls.find((c) => c.name === 'find_downloaded_depot_cmd')?.args).toEqual({
        appId: 230410,
        depotId: 230411,
        steamPath: manual ? 'E:\\Steam' : null,
      });
      unmount();
    }
  });

  it('moves a found depot, re-checks and turns to the present face', async () => {
    let present = false;
    const host = new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => present,
      find_downloaded_depot_cmd: () => DEPOT,
      install_downloaded_depot: () => {
        present = true;
        return null;
      },
    });
    const user = userEvent.setup();
    const { container, state } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await waitFor(() =>
      expect(container.querySelector('.status.info')?.textContent).toBe(
        `Fichiers téléchargés détectés dans ${DEPOT} (l'emplacement technique où Steam les dépose, différent du dossier choisi). Clique pour les déplacer au bon endroit.`,
      ),
    );
    await user.click(screen.getByRole('button', { name: 'Déplacer les fichiers ici' }));
    await screen.findByRole('button', { name: 'Télécharger et installer' });
    expect(host.calls.find((c) => c.name === 'install_downloaded_depot')?.args).toEqual({
      contentDir: DEPOT,
      installDir: DIR,
    });
    expect(host.names().filter((n) => n === 'is_valid_warframe_install_cmd')).toHaveLength(2);
    expect(state.nav.nextEnabled).toBe(true);
  });

  it('reports a failed move and leaves the button usable', async () => {
    const move = deferred();
    new FakeHost({
      is_valid_warframe_install_cmd: () => false,
      find_downloaded_depot_cmd: () => DEPOT,
      install_downloaded_depot: () => move.promise,
    });
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await user.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    const busy = screen.getByRole('button', { name: 'Déplacement...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    move.reject(new Error('Accès refusé. (os error 5)'));
    await waitFor(() =>
      expect(bannerText(container, 'error')).toBe(
        'Impossible de déplacer les fichiers : Accès refusé. (os error 5)',
      ),
    );
    expect((screen.getByRole('button', { name: 'Déplacer les fichiers ici' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a move across volumes shows its progress from the first event to its end; the next move starts bare', async () => {
    let move = deferred();
    const host = new FakeHost({
      is_valid_warframe_install_cmd: () => false,
      find_downloaded_depot_cmd: () => DEPOT,
      install_downloaded_depot: () => move.promise,
    });
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    const bar = () => container.querySelector<HTMLElement>('.progress-track .progress-fill');
    const figure = () => container.querySelector('.progress-figure')?.textContent;

    await user.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    expect(container.querySelector('.progress-track')).toBeNull();
    expect(figure()).toBeUndefined();

    act(() => host.emit('depot-move-progress', { done: 0, total: 49_200_000_000 }));
    expect(bar()?.style.width).toBe('0%');
    expect(figure()).toBe(`0,0${NBSP}Go sur 49,2${NBSP}Go`);
    act(() => host.emit('depot-move-progress', { done: 12_300_000_000, total: 49_200_000_000 }));
    // A count sent as text is not taken: the last good one stays.
    act(() => host.emit('depot-move-progress', { done: '49200000000', total: 49_200_000_000 }));
    expect(bar()?.style.width).toBe('25%');
    expect(figure()).toBe(`12,3${NBSP}Go sur 49,2${NBSP}Go`);
    act(() => host.emit('depot-move-progress', { done: 49_200_000_000, total: 49_200_000_000 }));
    expect(bar()?.style.width).toBe('100%');

    move.resolve(null);
    await screen.findByRole('button', { name: 'Déplacer les fichiers ici' });
    expect(container.querySelector('.progress-track')).toBeNull();
    expect(figure()).toBeUndefined();

    move = deferred();
    await user.click(screen.getByRole('button', { name: 'Déplacer les fichiers ici' }));
    screen.getByRole('button', { name: 'Déplacement...' });
    expect(container.querySelector('.progress-track')).toBeNull();
  });
});

describe('BootstrapperStep, a move outlives the step', () => {
  /** Starts a move held open by the test, then leaves the step; `show` comes back to it. */
  async function leaveDuringMove() {
    const move = deferred();
    let present = false;
    const host = new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => present,
      find_downloaded_depot_cmd: () => (present ? null : DEPOT),
      install_downloaded_depot: () => move.promise,
    });
    const ctx = context({ serverInfo: server, installDir: DIR });
    const show = () => renderStep(BootstrapperStep, ctx);
    const first = show();
    await userEvent.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    act(() => host.emit('depot-move-progress', { done: 12_300_000_000, total: 49_200_000_000 }));
    first.unmount();
    const settle = (ok: boolean) => {
      if (ok) {
        present = true;
        move.resolve(null);
      } else {
        move.reject(new Error('Accès refusé. (os error 5)'));
      }
    };
    const moves = () => host.names().filter((n) => n === 'install_downloaded_depot');
    return { host, move, settle, show, moves };
  }

  it('coming back during the move: busy button, last progress (heard while away), no second move; its end re-checks', async () => {
    const { host, settle, show, moves } = await leaveDuringMove();
    act(() => host.emit('depot-move-progress', { done: 24_600_000_000, total: 49_200_000_000 }));
    const { container, state } = show();

    const busy = screen.getByRole('button', { name: 'Déplacement...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(container.querySelector<HTMLElement>('.progress-track .progress-fill')?.style.width).toBe('50%');
    expect(container.querySelector('.progress-figure')?.textContent).toBe(`24,6${NBSP}Go sur 49,2${NBSP}Go`);
    // The entry check finds the depot still there: the move is still not offered.
    await waitFor(() => expect(container.querySelector('.status.info')).not.toBeNull());
    expect(screen.queryByRole('button', { name: 'Déplacer les fichiers ici' })).toBeNull();
    await userEvent.click(busy);
    expect(moves()).toHaveLength(1);

    settle(true);
    await screen.findByRole('button', { name: 'Télécharger et installer' });
    expect(state.nav.nextEnabled).toBe(true);
    expect(host.listenerCount('depot-move-progress')).toBe(0);
  });

  it('a move that succeeds while away: the entry check shows the game', async () => {
    const { host, settle, show, moves } = await leaveDuringMove();
    settle(true);
    await waitFor(() => expect(host.listenerCount('depot-move-progress')).toBe(0));
    const { container, state } = show();
    await screen.findByRole('button', { name: 'Télécharger et installer' });
    expect(container.querySelector('.status.error')).toBeNull();
    expect(state.nav.nextEnabled).toBe(true);
    expect(moves()).toHaveLength(1);
  });

  it('a move that fails while away: told once on coming back, and offered again', async () => {
    const { host, settle, show } = await leaveDuringMove();
    settle(false);
    await waitFor(() => expect(host.listenerCount('depot-move-progress')).toBe(0));
    const second = show();
    await waitFor(() =>
      expect(bannerText(second.container, 'error')).toBe(
        'Impossible de déplacer les fichiers : Accès refusé. (os error 5)',
      ),
    );
    const offered = (await screen.findByRole('button', { name: 'Déplacer les fichiers ici' })) as HTMLButtonElement;
    expect(offered.disabled).toBe(false);
    expect(second.container.querySelector('.progress-track')).toBeNull();

    second.unmount();
    const third = show();
    await screen.findByRole('button', { name: 'Déplacer les fichiers ici' });
    expect(third.container.querySelector('.status.error')).toBeNull();
  });
});

describe('BootstrapperStep, game present', () => {
  it('Windows: downloads with progress, then opens the installer', async () => {
    const download = deferred();
    const host = new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => true,
      download_bootstrapper: () => download.promise,
    });
    const user = userEvent.setup();
    const { container, state } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await screen.findByText(new RegExp(`directement depuis ${OPENWF_SITE_HOST.replace(/\./g, '\\.')} \\(jamais`));
    expect(host.names()).not.toContain('find_downloaded_depot_cmd');
    expect(state.nav.nextEnabled).toBe(true);

    await user.click(screen.getByRole('button', { name: 'Télécharger et installer' }));
    expect((screen.getByRole('button', { name: 'Téléchargement...' }) as HTMLButtonElement).disabled).toBe(true);
    expect(container.querySelector('.progress-track')).toBeNull();
    act(() => host.emit('bootstrapper-download-progress', { progress: { downloaded: 250, total: 1000, percentage: 25.0 } }));
    const fill = container.querySelector<HTMLElement>('.progress-fill');
    expect(fill?.style.width).toBe('25%');

    download.resolve(null);
    await screen.findByRole('button', { name: 'Télécharger et installer' });
    expect(container.querySelector('.progress-track')).toBeNull();
    expect(host.calls.slice(-2)).toEqual([
      { name: 'download_bootstrapper', args: { destPath: DEST, server } },
      { name: 'open_installer', args: { path: DEST } },
    ]);

    // A second download starts from the last percentage until a new event arrives.
    host.handlers['download_bootstrapper'] = () => new Promise(() => {});
    await user.click(screen.getByRole('button', { name: 'Télécharger et installer' }));
    expect(container.querySelector<HTMLElement>('.progress-fill')?.style.width).toBe('25%');
  });

  it('Windows: a failed opening is reported as a download failure', async () => {
    new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => true,
      open_installer: () => {
        throw new Error('Le fichier spécifié est introuvable. (os error 2)');
      },
    });
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ installDir: DIR }));
    await user.click(await screen.findByRole('button', { name: 'Télécharger et installer' }));
    await waitFor(() =>
      expect(bannerText(container, 'error')).toBe(
        'Téléchargement du Bootstrapper impossible : Le fichier spécifié est introuvable. (os error 2)',
      ),
    );
  });

  it('leaving during a download still opens the installer', async () => {
    const download = deferred();
    const host = new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => true,
      download_bootstrapper: () => download.promise,
    });
    const { unmount } = renderStep(BootstrapperStep, context({ installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Télécharger et installer' }));
    unmount();
    await waitFor(() => {
      expect(host.listenerCount('bootstrapper-download-progress')).toBe(0);
      expect(host.listenerCount('linux-bootstrapper-output')).toBe(0);
      expect(host.listenerCount('depot-move-progress')).toBe(0);
    });
    download.resolve(null);
    await waitFor(() => expect(host.names().at(-1)).toBe('open_installer'));
  });

  /** The game-present face on a system other than Windows; each run waits on its own promise. */
  function linuxFace() {
    const runs: ReturnType<typeof deferred>[] = [];
    const host = new FakeHost({
      is_windows: () => false,
      is_valid_warframe_install_cmd: () => true,
      run_linux_bootstrapper: () => {
        runs.push(deferred());
        return runs.at(-1)!.promise;
      },
    });
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    return { host, runs, user, container };
  }

  it('other systems: says what runs, streams the output, scrolled to its end, then "Terminé."; a new run clears both', async () => {
    const { host, runs, user, container } = linuxFace();
    await user.click(await screen.findByRole('button', { name: 'Lancer le Bootstrapper' }));
    expect(container.querySelector('.hint')?.textContent).toBe(
      `Le launcher va télécharger l'installeur officiel d'OpenWF directement depuis ${OPENWF_SITE_HOST} dans le dossier Warframe et le lancer avec Wine (jamais une copie hébergée par ce launcher). Nécessite Wine.`,
    );
    expect(screen.getByRole('button', { name: 'En cours...' })).toBeTruthy();

    const scrollHeight = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollHeight');
    Object.defineProperty(HTMLPreElement.prototype, 'scrollHeight', { configurable: true, get: () => 640 });
    try {
      act(() => {
        host.emit('linux-bootstrapper-output', { line: 'Downloading installer' });
        host.emit('linux-bootstrapper-output', { line: 'wine: starting' });
      });
      const box = container.querySelector<HTMLPreElement>('pre.path-display')!;
      expect(box.textContent).toBe('Downloading installer\nwine: starting');
      expect(box.scrollTop).toBe(640);
    } finally {
      delete (HTMLPreElement.prototype as { scrollHeight?: number }).scrollHeight;
      if (scrollHeight) Object.defineProperty(Element.prototype, 'scrollHeight', scrollHeight);
    }
    runs[0]!.resolve(null);
    await waitFor(() => expect(container.querySelector('.status.success')?.textContent).toBe('Terminé.'));
    expect(host.calls.at(-1)).toEqual({ name: 'run_linux_bootstrapper', args: { installDir: DIR, server } });

    await user.click(screen.getByRole('button', { name: 'Lancer le Bootstrapper' }));
    expect(container.querySelector('pre.path-display')).toBeNull();
    expect(container.querySelector('.status.success')).toBeNull();
    runs[1]!.reject(new Error("l'installeur s'est terminé avec le code 1"));
    await waitFor(() =>
      expect(bannerText(container, 'error')).toBe(
        "L'installation du Bootstrapper avec Wine a échoué : l'installeur s'est terminé avec le code 1",
      ),
    );
  });

  it('other systems: the installer download shows its bar, then the output lines; a new run starts bare', async () => {
    const { host, runs, user, container } = linuxFace();
    const bar = () => container.querySelector<HTMLElement>('.progress-track .progress-fill');
    await user.click(await screen.findByRole('button', { name: 'Lancer le Bootstrapper' }));
    expect(bar()).toBeNull();

    act(() => host.emit('bootstrapper-download-progress', { progress: { downloaded: 400, total: 1000, percentage: 40.0 } }));
    expect(bar()?.style.width).toBe('40%');
    act(() => {
      host.emit('bootstrapper-download-progress', { progress: { downloaded: 1000, total: 1000, percentage: 100.0 } });
      host.emit('linux-bootstrapper-output', { line: 'wine: starting' });
    });
    expect(bar()?.style.width).toBe('100%');
    expect(container.querySelector('pre.path-display')?.textContent).toBe('wine: starting');

    runs[0]!.resolve(null);
    await waitFor(() => expect(container.querySelector('.status.success')?.textContent).toBe('Terminé.'));
    expect(host.calls.at(-1)).toEqual({ name: 'run_linux_bootstrapper', args: { installDir: DIR, server } });
    expect(bar()).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Lancer le Bootstrapper' }));
    expect(screen.getByRole('button', { name: 'En cours...' })).toBeTruthy();
    expect(bar()).toBeNull();
  });

  it('shows the non-Windows face while is_windows has not answered', async () => {
    new FakeHost({ is_windows: () => new Promise(() => {}), is_valid_warframe_install_cmd: () => true });
    renderStep(BootstrapperStep, context({ installDir: DIR }));
    await screen.findByRole('button', { name: 'Lancer le Bootstrapper' });
  });
});

describe('BootstrapperStep, cancel', () => {
  const MOVE_CANCELLED =
    'Déplacement annulé — les fichiers téléchargés sont restés à leur place. Tu peux relancer le déplacement quand tu veux.';
  const DOWNLOAD_CANCELLED = 'Téléchargement annulé. Tu peux le relancer quand tu veux.';
  // The move face also has the depot's info banner: every info banner's text, in order.
  const infos = (container: Element) =>
    [...container.querySelectorAll('.status.info .status-text')].map((e) => e.textContent);
  const cancelButton = () => screen.queryByRole('button', { name: 'Annuler' }) as HTMLButtonElement | null;

  /** A host whose long work waits for the test, and whose cancel only answers `cancel`. */
  function machine(windows: boolean, gamePresent: boolean) {
    const work = deferred();
    const cancel = deferred();
    const host = new FakeHost({
      is_windows: () => windows,
      is_valid_warframe_install_cmd: () => gamePresent,
      find_downloaded_depot_cmd: () => DEPOT,
      install_downloaded_depot: () => work.promise,
      download_bootstrapper: () => work.promise,
      run_linux_bootstrapper: () => work.promise,
      cancel_long_work: () => cancel.promise,
    });
    const cancels = () => host.names().filter((n) => n === 'cancel_long_work').length;
    return { host, work, cancel, cancels };
  }

  it('the move: "Annuler" with the bar, asked once; the cancelled move is told calmly and offered again', async () => {
    const { host, work, cancel, cancels } = machine(true, false);
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    expect(cancelButton()).toBeNull();
    await user.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    act(() => host.emit('depot-move-progress', { done: 12_300_000_000, total: 49_200_000_000 }));
    // Beside the bar, in its row.
    expect(container.querySelector('.progress-row .progress-track + button')).toBe(cancelButton());

    await user.click(cancelButton()!);
    expect(cancelButton()!.disabled).toBe(true);
    await user.click(cancelButton()!);
    expect(cancels()).toBe(1);
    cancel.resolve(null);
    // Still disabled once the cancel answers: the move itself has not.
    await waitFor(() => expect(host.calls.at(-1)?.name).toBe('cancel_long_work'));
    expect(cancelButton()!.disabled).toBe(true);

    work.reject(new Error(CANCELLED));
    await waitFor(() => expect(infos(container)).toContain(MOVE_CANCELLED));
    expect(container.querySelector('.status.error')).toBeNull();
    expect(cancelButton()).toBeNull();
    expect(container.querySelector('.progress-track')).toBeNull();
    const again = screen.getByRole('button', { name: 'Déplacer les fichiers ici' }) as HTMLButtonElement;
    expect(again.disabled).toBe(false);
    // A new move clears the banner.
    host.handlers['install_downloaded_depot'] = () => new Promise(() => {});
    await user.click(again);
    expect(infos(container)).not.toContain(MOVE_CANCELLED);
    expect(cancelButton()!.disabled).toBe(false);
  });

  it('the move, after Back and forward: Cancel still offered, and a pending one still disabled; the answer reaches the step shown', async () => {
    const { work, cancel, cancels } = machine(true, false);
    const ctx = context({ serverInfo: server, installDir: DIR });
    const first = renderStep(BootstrapperStep, ctx);
    await userEvent.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    first.unmount();

    const second = renderStep(BootstrapperStep, ctx);
    await userEvent.click(cancelButton()!);
    expect(cancels()).toBe(1);
    second.unmount();

    const third = renderStep(BootstrapperStep, ctx);
    expect(cancelButton()!.disabled).toBe(true);
    cancel.resolve(null);
    work.reject(new Error(CANCELLED));
    await waitFor(() => expect(infos(third.container)).toContain(MOVE_CANCELLED));
  });

  it('the move, cancelled while away: told on coming back', async () => {
    const { work, cancel } = machine(true, false);
    const ctx = context({ serverInfo: server, installDir: DIR });
    const first = renderStep(BootstrapperStep, ctx);
    await userEvent.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    await userEvent.click(cancelButton()!);
    first.unmount();
    cancel.resolve(null);
    work.reject(new Error(CANCELLED));
    await Promise.resolve();
    const second = renderStep(BootstrapperStep, ctx);
    await waitFor(() => expect(infos(second.container)).toContain(MOVE_CANCELLED));
    expect(second.container.querySelector('.status.error')).toBeNull();
  });

  it('a refused cancel offers the button again', async () => {
    const { cancel } = machine(true, false);
    renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    await userEvent.click(cancelButton()!);
    cancel.reject(new Error('Pont natif indisponible'));
    await waitFor(() => expect(cancelButton()!.disabled).toBe(false));
  });

  const downloads: [face: string, windows: boolean, start: string, command: string][] = [
    ['Windows', true, 'Télécharger et installer', 'download_bootstrapper'],
    ['other systems', false, 'Lancer le Bootstrapper', 'run_linux_bootstrapper'],
  ];

  it.each(downloads)('the download, %s: "Annuler" while it runs; cancelled, it is told calmly and offered again', async (_face, windows, start, command) => {
    const { host, work, cancel, cancels } = machine(windows, true);
    const user = userEvent.setup();
    const { container } = renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await user.click(await screen.findByRole('button', { name: start }));
    expect(host.names()).toContain(command);
    act(() => host.emit('bootstrapper-download-progress', { progress: { downloaded: 400, total: 1000, percentage: 40.0 } }));
    expect(container.querySelector('.progress-row .progress-track + button')).toBe(cancelButton());

    await user.click(cancelButton()!);
    expect(cancelButton()!.disabled).toBe(true);
    expect(cancels()).toBe(1);
    cancel.resolve(null);
    work.reject(new Error(CANCELLED));
    await waitFor(() => expect(infos(container)).toContain(DOWNLOAD_CANCELLED));
    expect(container.querySelector('.status.error')).toBeNull();
    expect(cancelButton()).toBeNull();
    expect(container.querySelector('.progress-track')).toBeNull();
    expect(host.names()).not.toContain('open_installer');

    // Usable again, Cancel enabled afresh.
    host.handlers[command as 'download_bootstrapper'] = () => new Promise(() => {});
    await user.click(screen.getByRole('button', { name: start }));
    expect(infos(container)).toEqual([]);
    expect(cancelButton()!.disabled).toBe(false);
  });

  it('other systems: Cancel goes once the download is over and the installer runs', async () => {
    const { host } = machine(false, true);
    renderStep(BootstrapperStep, context({ installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Lancer le Bootstrapper' }));
    expect(cancelButton()).not.toBeNull();
    act(() => {
      host.emit('bootstrapper-download-progress', { progress: { downloaded: 1000, total: 1000, percentage: 100.0 } });
      host.emit('linux-bootstrapper-output', { line: `Installeur enregistré : ${DEST}` });
    });
    expect(cancelButton()).toBeNull();
    expect(screen.getByRole('progressbar', { name: 'Téléchargement du Bootstrapper' })).toBeTruthy();
  });
});
