import { screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { FinishStep } from '../src/components/FinishStep';
import { FakeHost, deferred } from './fakeHost';
import { context } from './fixtures';
import { bannerText, renderStep } from './harness';

const DIR = 'D:\\Games\\WarframeCorvane';
const BUTTON = 'Créer un raccourci "Warframe Corvane" sur le Bureau';

describe('FinishStep', () => {
  it('banners follow each shortcut request, the old one vanishing at the press', async () => {
    const second = deferred();
    let calls = 0;
    const host = new FakeHost({
      create_desktop_shortcut: () => {
        if (++calls === 1) throw new Error('Impossible de trouver le dossier Bureau : introuvable (os error 2)');
        return second.promise;
      },
    });
    const user = userEvent.setup();
    const { container } = renderStep(FinishStep, context({ installDir: DIR }));
    await user.click(screen.getByRole('button', { name: BUTTON }));
    await waitFor(() =>
      expect(bannerText(container, 'error')).toBe(
        'Impossible de créer le raccourci : Impossible de trouver le dossier Bureau : introuvable (os error 2)',
      ),
    );
    await user.click(screen.getByRole('button', { name: BUTTON }));
    expect(container.querySelector('.status')).toBeNull();
    second.resolve(null);
    await waitFor(() =>
      expect(container.querySelector('.status.success')?.textContent).toBe('Raccourci créé sur le Bureau.'),
    );
    expect(host.calls.map((c) => c.args)).toEqual([{ installDir: DIR }, { installDir: DIR }]);
  });

  it('sets "Terminer" in gold whose action closes the window, logging a failed close', async () => {
    const host = new FakeHost();
    host.closeFails = true;
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state } = renderStep(FinishStep, context({ installDir: DIR }));
    expect(state.nav).toMatchObject({ nextLabel: 'Terminer', nextStyle: 'gold', nextEnabled: true, showBack: true });
    state.nav.onNext!();
    await waitFor(() => expect(log).toHaveBeenCalledWith('Failed to close window:', new Error('no window')));
    expect(host.closeCount).toBe(1);
  });
});
