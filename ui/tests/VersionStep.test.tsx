import { screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { VersionStep } from '../src/components/VersionStep';
import { defaultNav } from '../src/types';
import { FakeHost } from './fakeHost';
import { context, server } from './fixtures';
import { bannerText, renderStep } from './harness';

const COMMAND = 'download_depot 230410 230411 7823450987654321234';

describe('VersionStep', () => {
  it('shows the console line, copies exactly that text and keeps the copied hint', async () => {
    const host = new FakeHost();
    const user = userEvent.setup();
    const { container, state } = renderStep(VersionStep, context({ serverInfo: server }));
    expect(state.nav).toEqual(defaultNav);
    expect(screen.getByText('Version requise : 2024.10.01')).toBeTruthy();
    const box = container.querySelector('.path-display')!;
    expect(box.textContent).toBe(COMMAND);

    await user.click(screen.getByRole('button', { name: 'Copier la commande' }));
    await screen.findByText('Commande copiée dans le presse-papier !');
    host.clipboardFails = true;
    await user.click(screen.getByRole('button', { name: 'Copier la commande' }));
    expect(host.clipboard).toEqual([COMMAND]);
    expect(screen.getByText('Commande copiée dans le presse-papier !')).toBeTruthy();

    await user.click(screen.getByRole('button', { name: 'Ouvrir la console Steam' }));
    expect(host.opened).toEqual(['steam://nav/console']);
  });

  it('does not show the copied hint when the clipboard write fails', async () => {
    const host = new FakeHost();
    host.clipboardFails = true;
    const user = userEvent.setup();
    renderStep(VersionStep, context({ serverInfo: server }));
    await user.click(screen.getByRole('button', { name: 'Copier la commande' }));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText('Commande copiée dans le presse-papier !')).toBeNull();
  });

  it('says "inconnue" for a record without game version and still builds the line', () => {
    new FakeHost();
    const info = { ...server, client: { ...server.client, warframeVersion: null } };
    const { container } = renderStep(VersionStep, context({ serverInfo: info }));
    expect(screen.getByText('Version requise : inconnue')).toBeTruthy();
    expect(container.querySelector('.path-display')?.textContent).toBe(COMMAND);
  });

  // The line goes into the user's Steam console: never a half line, never foreign text.
  const unusable: [string, Partial<typeof server.client>, RegExp][] = [
    ['no manifest id', { steamManifestId: null }, /n'a pas encore publié l'identifiant de manifeste/],
    ['a manifest sent as a number', { steamManifestId: 7823450987654321000 as unknown as string }, /ne sont pas des nombres valides/],
    ['extra console text', { steamManifestId: '1; quit' }, /ne sont pas des nombres valides/],
    ['a non-numeric app id', { steamAppId: 'abc' as unknown as number }, /ne sont pas des nombres valides/],
  ];

  it.each(unusable)('with %s: no line, an explanation, copy disabled', async (_name, client, text) => {
    const host = new FakeHost();
    const info = { ...server, client: { ...server.client, ...client } };
    const { container } = renderStep(VersionStep, context({ serverInfo: info }));
    expect(container.querySelector('.path-display')).toBeNull();
    expect(bannerText(container, 'error')).toMatch(text);
    const copy = screen.getByRole('button', { name: 'Copier la commande' }) as HTMLButtonElement;
    expect(copy.disabled).toBe(true);
    await userEvent.click(copy);
    await waitFor(() => expect(host.clipboard).toEqual([]));
  });
});
