import { screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { InstallStep } from '../src/components/InstallStep';
import { FakeHost, deferred } from './fakeHost';
import { context } from './fixtures';
import { renderStep } from './harness';

const STEAM = 'C:\\Program Files (x86)\\Steam';
const GAME = 'C:\\Program Files (x86)\\Steam\\steamapps\\common\\WarframeCorvane';

const NOT_DETECTED_STEAM =
  "Steam non détecté automatiquement — indique son dossier d'installation manuellement.";
const NOT_DETECTED_GAME =
  'Installation non détectée automatiquement — choisis le dossier manuellement.';
const GAME_OK = 'Warframe.x64.exe trouvé — c\'est bon.';
const GAME_MISSING = /^Warframe n'est pas encore installé ici — c'est normal/;

describe('InstallStep entry detection', () => {
  const scenarios: {
    name: string;
    handlers: ConstructorParameters<typeof FakeHost>[0];
    order: string[];
    steamPath: string | null;
    installDir: string | null;
    shown: (string | RegExp)[];
  }[] = [
    {
      name: 'Steam detected, game found',
      handlers: {
        detect_steam_path_cmd: () => STEAM,
        is_valid_steam_install_cmd: () => true,
        find_warframe_install_cmd: () => GAME,
        is_valid_warframe_install_cmd: () => true,
      },
      order: [
        'detect_steam_path_cmd',
        'is_valid_steam_install_cmd',
        'find_warframe_install_cmd',
        'is_valid_warframe_install_cmd',
      ],
      steamPath: STEAM,
      installDir: GAME,
      shown: [GAME_OK],
    },
    {
      name: 'Steam detected, no game, a target suggested',
      handlers: {
        detect_steam_path_cmd: () => STEAM,
        is_valid_steam_install_cmd: () => true,
        find_warframe_install_cmd: () => null,
        suggest_install_target_cmd: () => GAME,
        is_valid_warframe_install_cmd: () => false,
      },
      order: [
        'detect_steam_path_cmd',
        'is_valid_steam_install_cmd',
        'find_warframe_install_cmd',
        'suggest_install_target_cmd',
        'is_valid_warframe_install_cmd',
      ],
      steamPath: STEAM,
      installDir: GAME,
      shown: [GAME_MISSING],
    },
    {
      name: 'nothing found (empty text counts as not found)',
      handlers: {
        detect_steam_path_cmd: () => '',
        find_warframe_install_cmd: () => null,
        suggest_install_target_cmd: () => '',
      },
      order: ['detect_steam_path_cmd', 'find_warframe_install_cmd', 'suggest_install_target_cmd'],
      steamPath: null,
      installDir: null,
      shown: [NOT_DETECTED_STEAM, NOT_DETECTED_GAME, 'Choisir un dossier...'],
    },
  ];

  it.each(scenarios)('$name', async ({ handlers, order, steamPath, installDir, shown }) => {
    const host = new FakeHost(handlers);
    const { state } = renderStep(InstallStep, context());
    await waitFor(() => expect(host.names()).toEqual(order));
    for (const text of shown) await screen.findAllByText(text);
    expect(state.ctx).toMatchObject({ steamPath, installDir, steamPathManual: false });
    // A detected Steam folder is never passed on: the backend searches every library itself.
    for (const call of host.calls.filter((c) => c.name.startsWith('find_') || c.name.startsWith('suggest_')))
      expect(call.args).toEqual({ steamPath: null });
    expect(state.nav.nextEnabled).toBe(installDir !== null);
  });
});

describe('InstallStep pickers', () => {
  it('a manual Steam folder replaces a manual install folder and searches from itself', async () => {
    const host = new FakeHost({
      detect_steam_path_cmd: () => null,
      find_warframe_install_cmd: (args) => (args['steamPath'] === 'E:\\Steam' ? 'E:\\Steam\\steamapps\\common\\WarframeCorvane' : null),
      is_valid_steam_install_cmd: () => false,
      is_valid_warframe_install_cmd: () => true,
    });
    const user = userEvent.setup();
    const { state } = renderStep(InstallStep, context());
    await waitFor(() => expect(host.names()).toContain('suggest_install_target_cmd'));

    host.pickerAnswers.push('F:\\MyGame');
    const buttons = screen.getAllByRole('button', { name: 'Choisir un dossier...' });
    await user.click(buttons[1]!);
    await waitFor(() => expect(state.ctx.installDir).toBe('F:\\MyGame'));
    expect(state.nav.nextEnabled).toBe(true);

    host.pickerAnswers.push('E:\\Steam');
    await user.click(buttons[0]!);
    await waitFor(() =>
      expect(state.ctx.installDir).toBe('E:\\Steam\\steamapps\\common\\WarframeCorvane'),
    );
    expect(state.ctx).toMatchObject({ steamPath: 'E:\\Steam', steamPathManual: true });
    expect(host.pickerTitles).toEqual([
      "Dossier d'installation de Warframe",
      "Dossier d'installation de Steam",
    ]);
    expect(host.calls.at(-2)).toEqual({
      name: 'find_warframe_install_cmd',
      args: { steamPath: 'E:\\Steam' },
    });
    await screen.findByText(/^Ce dossier ne ressemble pas à une installation Steam valide \(pas de sous-dossier "steamapps"\)\. Vérifie le chemin\.$/);
    await screen.findByText(GAME_OK);
    expect(screen.getByRole('button', { name: 'Changer...' })).toBeTruthy();
  });

  it('a cancelled picker changes nothing', async () => {
    const host = new FakeHost({ detect_steam_path_cmd: () => null });
    const user = userEvent.setup();
    const { state } = renderStep(InstallStep, context({ installDir: 'D:\\Old' }));
    await waitFor(() => expect(host.names()).toContain('suggest_install_target_cmd'));
    const before = host.calls.length;
    for (const button of screen.getAllByRole('button')) await user.click(button);
    expect(host.pickerTitles).toHaveLength(2);
    expect(host.calls.length).toBe(before);
    expect(state.ctx).toMatchObject({ installDir: 'D:\\Old', steamPath: null });
  });

  it('on a later visit, shows the earlier folders at once and a detected Steam replaces a manual one', async () => {
    const detect = deferred<string | null>();
    new FakeHost({ detect_steam_path_cmd: () => detect.promise, find_warframe_install_cmd: () => null });
    const { state } = renderStep(
      InstallStep,
      context({ steamPath: 'E:\\Steam', steamPathManual: true, installDir: 'F:\\MyGame' }),
    );
    expect(screen.getByText('F:\\MyGame')).toBeTruthy();
    expect(state.nav.nextEnabled).toBe(true);
    detect.resolve(STEAM);
    await waitFor(() => expect(state.ctx).toMatchObject({ steamPath: STEAM, steamPathManual: false }));
    // Nothing found or suggested: the install folder keeps its value.
    expect(state.ctx.installDir).toBe('F:\\MyGame');
  });
});
