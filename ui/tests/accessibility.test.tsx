import { act, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { BootstrapperStep } from '../src/components/BootstrapperStep';
import { StatusBanner, type StatusKind } from '../src/components/StatusBanner';
import { FakeHost, deferred } from './fakeHost';
import { context, server } from './fixtures';
import { bannerText, renderStep } from './harness';

const DIR = 'D:\\Games\\WarframeCorvane';
const DEPOT = 'C:\\Steam\\steamapps\\content\\app_230410\\depot_230411';
const NBSP = '\u00a0';

describe('banners', () => {
  it.each<[StatusKind, string]>([
    ['error', 'alert'],
    ['warning', 'status'],
    ['info', 'status'],
    ['success', 'status'],
  ])('%s banner: announced as %s', (kind, role) => {
    const { container } = render(<StatusBanner kind={kind}>Texte</StatusBanner>);
    expect(screen.getByRole(role)).toBe(container.querySelector('.status'));
    expect(bannerText(container, kind)).toBe('Texte');
  });
});

describe('progress bars', () => {
  function valueOf(bar: HTMLElement) {
    return ['aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-valuetext'].map((name) =>
      bar.getAttribute(name),
    );
  }

  it('the depot move says its figure', async () => {
    const host = new FakeHost({
      is_valid_warframe_install_cmd: () => false,
      find_downloaded_depot_cmd: () => DEPOT,
      install_downloaded_depot: () => deferred().promise,
    });
    renderStep(BootstrapperStep, context({ serverInfo: server, installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Déplacer les fichiers ici' }));
    act(() => host.emit('depot-move-progress', { done: 12_300_000_000, total: 49_200_000_000 }));
    const bar = screen.getByRole('progressbar', { name: 'Déplacement des fichiers' });
    expect(valueOf(bar)).toEqual(['0', '100', '25', `12,3${NBSP}Go sur 49,2${NBSP}Go`]);
  });

  it('the installer download says a whole percentage within 0 to 100', async () => {
    const host = new FakeHost({
      is_windows: () => true,
      is_valid_warframe_install_cmd: () => true,
      download_bootstrapper: () => deferred().promise,
    });
    renderStep(BootstrapperStep, context({ installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Télécharger et installer' }));
    const cases: [percentage: unknown, now: string][] = [
      [42.4, '42'],
      [99.6, '100'],
      [130, '100'],
      [-5, '0'],
      ['beaucoup', '0'],
    ];
    for (const [percentage, now] of cases) {
      act(() =>
        host.emit('bootstrapper-download-progress', { progress: { downloaded: 1, total: 2, percentage } }),
      );
      const bar = screen.getByRole('progressbar', { name: 'Téléchargement du Bootstrapper' });
      expect(valueOf(bar), String(percentage)).toEqual(['0', '100', now, `${now}${NBSP}%`]);
    }
  });
});

describe('Bootstrapper output', () => {
  it('is a polite log whose new lines are added, the earlier ones left as they are', async () => {
    const host = new FakeHost({
      is_windows: () => false,
      is_valid_warframe_install_cmd: () => true,
      run_linux_bootstrapper: () => deferred().promise,
    });
    renderStep(BootstrapperStep, context({ installDir: DIR }));
    await userEvent.click(await screen.findByRole('button', { name: 'Lancer le Bootstrapper' }));
    act(() => host.emit('linux-bootstrapper-output', { line: 'Downloading installer' }));
    const log = screen.getByRole('log', { name: 'Sortie du Bootstrapper' });
    expect([log.getAttribute('aria-live'), log.getAttribute('aria-relevant')]).toEqual([
      'polite',
      'additions',
    ]);
    const first = [...log.childNodes];
    act(() => host.emit('linux-bootstrapper-output', { line: 'wine: starting' }));
    // "additions" announces only added nodes: a rewrite of the first one would go unsaid.
    expect([...log.childNodes].slice(0, first.length)).toEqual(first);
    expect(first.map((n) => n.textContent)).toEqual(['Downloading installer']);
    expect(log.textContent).toBe('Downloading installer\nwine: starting');
  });
});
