import { render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { StatusBanner, type StatusKind } from '../src/components/StatusBanner';
import { FinishStep } from '../src/components/FinishStep';
import { FakeHost, deferred } from './fakeHost';
import { context } from './fixtures';
import { renderStep } from './harness';

const OPEN_LOG = 'Ouvrir le journal';
const logButtons = () => screen.queryAllByRole('button', { name: OPEN_LOG });

describe('"Ouvrir le journal"', () => {
  it.each<[StatusKind, number]>([
    ['error', 1],
    ['warning', 0],
    ['info', 0],
    ['success', 0],
  ])('%s banner: offers it %i time(s)', (kind, count) => {
    new FakeHost();
    render(<StatusBanner kind={kind}>Texte</StatusBanner>);
    expect(logButtons()).toHaveLength(count);
  });

  it('opens the log; a failure is told in a small banner that offers no log, gone at the next press', async () => {
    const second = deferred();
    let calls = 0;
    const host = new FakeHost({
      open_support_log: () => {
        if (++calls === 1) throw new Error('Aucune application ne sait ouvrir ce fichier.');
        return second.promise;
      },
    });
    const user = userEvent.setup();
    const { container } = render(<StatusBanner kind="error">Accès refusé.</StatusBanner>);
    await user.click(screen.getByRole('button', { name: OPEN_LOG }));
    expect(host.calls).toEqual([{ name: 'open_support_log', args: {} }]);
    const small = await waitFor(() => container.querySelector<HTMLElement>('.status.error.small')!);
    expect(small.textContent).toBe("Impossible d'ouvrir le journal : Aucune application ne sait ouvrir ce fichier.");
    expect(small.getAttribute('role')).toBe('alert');
    expect(logButtons()).toHaveLength(1);

    await user.click(screen.getByRole('button', { name: OPEN_LOG }));
    expect(container.querySelector('.status.small')).toBeNull();
    second.resolve(null);
    await waitFor(() => expect(calls).toBe(2));
    expect(container.querySelector('.status.small')).toBeNull();
  });

  it('the finish step offers it without any error', async () => {
    const host = new FakeHost();
    renderStep(FinishStep, context({ installDir: 'D:\\Games\\WarframeCorvane' }));
    await userEvent.click(screen.getByRole('button', { name: OPEN_LOG }));
    expect(host.names()).toEqual(['open_support_log']);
  });
});
