import { screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { ConfigStep } from '../src/components/ConfigStep';
import { FakeHost } from './fakeHost';
import { context, server } from './fixtures';
import { bannerText, renderStep } from './harness';

const DIR = 'D:\\Games\\WarframeCorvane';
const WRITTEN = `${DIR}\\OpenWF\\Client Config.json`;
const PREVIEW = '{\n  "server_host": "play.corvane.example"\n}';

describe('ConfigStep', () => {
  it('previews, writes once, then enables Next and disables the button', async () => {
    const host = new FakeHost({ build_config_preview: () => PREVIEW, write_client_config: () => WRITTEN });
    const user = userEvent.setup();
    const { container, state } = renderStep(ConfigStep, context({ serverInfo: server, installDir: DIR }));
    await waitFor(() => expect(container.querySelector('pre.path-display')?.textContent).toBe(PREVIEW));
    expect(host.calls[0]).toEqual({ name: 'build_config_preview', args: { server } });
    expect(screen.getByText(`${DIR}/OpenWF/Client Config.json`)).toBeTruthy();
    expect(state.nav.nextEnabled).toBe(false);

    const button = screen.getByRole('button', { name: 'Écrire le fichier' }) as HTMLButtonElement;
    await user.click(button);
    await waitFor(() => expect(container.querySelector('.status.success')?.textContent).toBe(`Écrit : ${WRITTEN}`));
    expect(host.calls[1]).toEqual({ name: 'write_client_config', args: { installDir: DIR, server } });
    expect(button.disabled).toBe(true);
    expect(state.nav.nextEnabled).toBe(true);
  });

  it('shows a failed write, clears it at the retry and succeeds', async () => {
    let attempts = 0;
    new FakeHost({
      build_config_preview: () => {
        throw new Error('invalid args `server` for command `build_config_preview`: bad');
      },
      write_client_config: () => {
        if (++attempts === 1) throw new Error('Accès refusé. (os error 5)');
        return WRITTEN;
      },
    });
    const user = userEvent.setup();
    const { container, state } = renderStep(ConfigStep, context({ serverInfo: server, installDir: DIR }));
    const button = screen.getByRole('button', { name: 'Écrire le fichier' }) as HTMLButtonElement;
    await user.click(button);
    await waitFor(() =>
      expect(bannerText(container, 'error')).toBe(
        "Erreur d'écriture : Accès refusé. (os error 5)",
      ),
    );
    expect(container.querySelector('pre.path-display')?.textContent).toBe('');
    expect(button.disabled).toBe(false);
    expect(state.nav.nextEnabled).toBe(false);

    await user.click(button);
    await waitFor(() => expect(container.querySelector('.status.success')).not.toBeNull());
    expect(container.querySelector('.status.error')).toBeNull();
    expect(state.nav.nextEnabled).toBe(true);
  });

  it('does nothing without an install folder', async () => {
    const host = new FakeHost();
    renderStep(ConfigStep, context({ serverInfo: server }));
    await userEvent.click(screen.getByRole('button', { name: 'Écrire le fichier' }));
    expect(host.names()).toEqual(['build_config_preview']);
  });
});
