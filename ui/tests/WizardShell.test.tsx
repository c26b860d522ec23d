import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { WizardShell } from '../src/components/WizardShell';
import { SERVER_ORIGIN } from '../src/settings';
import { defaultNav, mergeNav, type NavState } from '../src/types';
import { FakeHost } from './fakeHost';

const STEAM = 'C:\\Steam';
const DIR = 'C:\\Steam\\steamapps\\common\\WarframeCorvane';
// The operator's registration page: its path is part of the server's contract, written out here.
const REGISTER_URL = `${SERVER_ORIGIN}/webui/corvane-register.html`;

function machine() {
  return new FakeHost({
    is_windows: () => true,
    detect_steam_path_cmd: () => STEAM,
    is_valid_steam_install_cmd: () => true,
    find_warframe_install_cmd: () => DIR,
    is_valid_warframe_install_cmd: () => true,
    build_config_preview: () => '{}',
    write_client_config: () => `${DIR}\\OpenWF\\Client Config.json`,
  });
}

function launcherInfo() {
  const fetchMock = vi.fn(
    async () =>
      new Response(JSON.stringify({ serverName: 'Corvane', client: { steamManifestId: '42' } })),
  );
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const back = () => screen.getByRole('button', { name: '‹ Retour' }) as HTMLButtonElement;
const nextButton = () => document.querySelector('.app-nav button:last-child') as HTMLButtonElement;
const heading = (level: number) => screen.getByRole('heading', { level }).textContent;

describe('mergeNav', () => {
  const current: NavState = { ...defaultNav, onNext: () => {} };
  it.each([
    ['absent keys keep their value', {}, current],
    ['a given key replaces', { nextLabel: 'Terminer' }, { ...current, nextLabel: 'Terminer' }],
    ['undefined clears', { onNext: undefined }, { ...defaultNav }],
    ['null clears', { onNext: null }, { ...defaultNav }],
  ])('%s', (_name, patch, expected) => {
    expect(mergeNav(current, patch)).toStrictEqual(expected);
  });
});

describe('WizardShell', () => {
  it('walks the seven steps with their Back and Next rules', async () => {
    const host = machine();
    const fetchMock = launcherInfo();
    const user = userEvent.setup();
    render(<WizardShell />);

    // 0: Back shown but disabled.
    expect(heading(1)).toBe('Bienvenue sur le launcher corvane');
    await waitFor(() => expect(back().disabled).toBe(true));
    expect(nextButton().textContent).toBe('Suivant');
    await user.click(back());
    expect(heading(1)).toBe('Bienvenue sur le launcher corvane');

    // 1: Next waits for the record.
    await user.click(nextButton());
    expect(heading(2)).toBe('Connexion au serveur');
    expect(document.querySelector('.section-num')?.textContent).toBe('1');
    expect(back().disabled).toBe(false);
    await waitFor(() => expect(nextButton().disabled).toBe(false));

    // 2: detection fills the install folder.
    await user.click(nextButton());
    expect(heading(2)).toBe('Installation Warframe');
    await screen.findByText(DIR);
    await waitFor(() => expect(nextButton().disabled).toBe(false));

    // 3: no rule of its own, so the defaults.
    await user.click(nextButton());
    expect(heading(2)).toBe('Version de Warframe requise');
    expect(screen.getByText('download_depot 230410 230411 42')).toBeTruthy();
    expect(nextButton().disabled).toBe(false);
    expect(nextButton().className).toBe('primary');

    // 4: Next once the game is present.
    await user.click(nextButton());
    expect(heading(2)).toBe('Bootstrapper OpenWF');
    await waitFor(() => expect(nextButton().disabled).toBe(false));

    // 5: Next after a successful write.
    await user.click(nextButton());
    expect(heading(2)).toBe('Configuration de connexion');
    await waitFor(() => expect(nextButton().disabled).toBe(true));
    await user.click(screen.getByRole('button', { name: 'Écrire le fichier' }));
    await waitFor(() => expect(nextButton().disabled).toBe(false));

    // 6: gold "Terminer" closes the window and does not move.
    await user.click(nextButton());
    expect(heading(2)).toBe('Tout est prêt');
    await waitFor(() => expect(nextButton().textContent).toBe('Terminer'));
    expect(nextButton().className).toBe('gold');
    await user.click(nextButton());
    expect(host.closeCount).toBe(1);
    expect(heading(2)).toBe('Tout est prêt');

    // Back to 5: defaults restored, the write is asked for again.
    await user.click(back());
    expect(heading(2)).toBe('Configuration de connexion');
    expect(nextButton().textContent).toBe('Suivant');
    expect(nextButton().className).toBe('primary');
    await waitFor(() => expect(nextButton().disabled).toBe(true));
    expect(host.closeCount).toBe(1);

    // Back to 2 and 1: shared folders kept, the record is fetched again.
    await user.click(back());
    await user.click(back());
    await user.click(back());
    expect(heading(2)).toBe('Installation Warframe');
    expect(screen.getByText(DIR)).toBeTruthy();
    await user.click(back());
    expect(heading(2)).toBe('Connexion au serveur');
    await waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
    await user.click(back());
    await waitFor(() => expect(back().disabled).toBe(true));
  });

  it('moves focus to the new heading on Next and Back, never at start-up; Tab goes on from there', async () => {
    machine();
    launcherInfo();
    const user = userEvent.setup();
    render(<WizardShell />);
    expect(document.activeElement).toBe(document.body);

    await user.click(nextButton());
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Connexion au serveur' }));
    await user.click(back());
    const welcome = screen.getByRole('heading', { name: 'Bienvenue sur le launcher corvane' });
    expect(document.activeElement).toBe(welcome);
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('link', { name: REGISTER_URL }));
  });

  it('opens the registration link outside and stays on step 0; Wine shows only off Windows', async () => {
    const host = new FakeHost({ is_windows: () => false });
    const user = userEvent.setup();
    render(<WizardShell />);
    const link = screen.getByRole('link', { name: REGISTER_URL });
    expect(link.getAttribute('href')).toBe(REGISTER_URL);
    const dispatched = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(dispatched);
    expect(dispatched.defaultPrevented).toBe(true);
    expect(host.opened).toEqual([REGISTER_URL]);
    await screen.findByText('Wine doit être installé (nécessaire pour le Bootstrapper OpenWF).');
    await user.click(link);
    expect(heading(1)).toBe('Bienvenue sur le launcher corvane');
  });

  it('hides the Wine prerequisite on Windows', async () => {
    const host = new FakeHost({ is_windows: () => true });
    render(<WizardShell />);
    await waitFor(() => expect(host.names()).toEqual(['is_windows']));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText(/^Wine doit être installé/)).toBeNull();
  });
});
