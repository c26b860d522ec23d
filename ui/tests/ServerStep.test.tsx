import { screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ServerStep } from '../src/components/ServerStep';
import { LAUNCHER_INFO_URL, PRODUCT_VERSION } from '../src/settings';
import { FakeHost, deferred } from './fakeHost';
import { context, server } from './fixtures';
import { bannerText, renderStep } from './harness';

function respond(status: number, body: string): Response {
  return new Response(body, { status, headers: { 'Content-Type': 'text/plain' } });
}

const LAUNCHER_DOC = JSON.stringify({
  serverName: 'Corvane Prime',
  client: { warframeVersion: '2024.10.01', steamManifestId: '42' },
});

describe('ServerStep', () => {
  it('fetches the launcher info once and stores the normalised record', async () => {
    new FakeHost();
    const fetchMock = vi.fn(async () => respond(200, LAUNCHER_DOC));
    vi.stubGlobal('fetch', fetchMock);
    const { state } = renderStep(ServerStep, context({ installDir: 'D:\\Games\\WF' }));

    expect(screen.getByText('Récupération des informations du serveur...')).toBeTruthy();
    expect(state.nav.nextEnabled).toBe(false);
    await screen.findByText(
      'Connecté à Corvane Prime — version de jeu requise : 2024.10.01.',
    );
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0]).toEqual([LAUNCHER_INFO_URL, { credentials: 'omit' }]);
    expect(state.ctx.serverInfo?.client.steamManifestId).toBe('42');
    expect(state.ctx.installDir).toBe('D:\\Games\\WF');
    expect(state.nav.nextEnabled).toBe(true);
    expect(state.nav.onNext).toBeUndefined();
  });

  it('shows the unpublished version text for an empty document', async () => {
    new FakeHost();
    vi.stubGlobal('fetch', async () => respond(200, '{}'));
    renderStep(ServerStep, context());
    await screen.findByText(
      'Connecté à corvane — version de jeu requise : non publiée pour le moment.',
    );
  });

  const failures: [string, () => Promise<Response>, RegExp][] = [
    ['a 404', async () => respond(404, 'nope'), /^Impossible de joindre le serveur : Error: HTTP 404$/],
    ['a non-JSON body', async () => respond(200, '<html>'), /^Impossible de joindre le serveur : SyntaxError: /],
    ['a top-level null', async () => respond(200, 'null'), /^Impossible de joindre le serveur : \w*Error: /],
    [
      'a transport failure',
      async () => {
        throw new TypeError('Load failed');
      },
      /^Impossible de joindre le serveur : TypeError: Load failed$/,
    ],
  ];

  it.each(failures)('reports %s in an error banner with a retry', async (_name, answer, text) => {
    new FakeHost();
    vi.stubGlobal('fetch', answer);
    const { state, container } = renderStep(ServerStep, context());
    await waitFor(() => expect(bannerText(container, 'error')).toMatch(text));
    expect(screen.getByRole('button', { name: 'Réessayer' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Ouvrir le journal' })).toBeTruthy();
    expect(state.ctx.serverInfo).toBeNull();
    expect(state.nav.nextEnabled).toBe(false);
  });

  it('retries: the banner goes while the new fetch runs, then the record arrives', async () => {
    new FakeHost();
    const second = deferred<Response>();
    const fetchMock = vi
      .fn<() => Promise<Response>>()
      .mockResolvedValueOnce(respond(500, ''))
      .mockReturnValueOnce(second.promise);
    vi.stubGlobal('fetch', fetchMock);
    const { state, container } = renderStep(ServerStep, context());
    await userEvent.click(await screen.findByRole('button', { name: 'Réessayer' }));

    expect(container.querySelector('.status.error')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Réessayer' })).toBeNull();
    expect(screen.getByText('Récupération des informations du serveur...')).toBeTruthy();
    expect(state.nav.nextEnabled).toBe(false);

    second.resolve(respond(200, LAUNCHER_DOC));
    await screen.findByText(/^Connecté à Corvane Prime/);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(state.nav.nextEnabled).toBe(true);
  });

  it('keeps an earlier record when a later fetch fails, showing both line and banner', async () => {
    new FakeHost();
    vi.stubGlobal('fetch', async () => respond(503, ''));
    const { state, container } = renderStep(ServerStep, context({ serverInfo: server }));
    await waitFor(() => expect(container.querySelector('.status.error')).not.toBeNull());
    expect(state.ctx.serverInfo).toBe(server);
    expect(screen.getByText(/^Connecté à Corvane Prime — version de jeu requise : 2024\.10\.01\.$/)).toBeTruthy();
    expect(state.nav.nextEnabled).toBe(true);
  });

  describe("the server's minimum installer version", () => {
    const warning = (min: string) =>
      `Ce serveur demande l'installeur en version ${min} ou plus récente ; tu as la version ${PRODUCT_VERSION}. Télécharge la dernière version de l'installeur avant de continuer.`;
    const cases: [what: string, min: unknown, shown: string | null][] = [
      ['older', '0.0.9', null],
      ['equal', PRODUCT_VERSION, null],
      ['equal, with fewer parts', PRODUCT_VERSION.replace(/(\.0)+$/, ''), null],
      ['newer', '999.0', '999.0'],
      ['newer by a last part', `${PRODUCT_VERSION}.1`, `${PRODUCT_VERSION}.1`],
      ['newer, with blanks around', ' 999.2 ', '999.2'],
      ['unreadable: a suffix', '999.0-beta', null],
      ['unreadable: a "v"', 'v999', null],
      ['unreadable: empty', '', null],
      ['unreadable: a number', 999, null],
      ['absent', null, null],
    ];

    it.each(cases)('%s (%j): warning %j, Next allowed', async (_what, min, shown) => {
      new FakeHost();
      vi.stubGlobal('fetch', async () =>
        respond(200, JSON.stringify({ client: { steamManifestId: '42' }, launcherMinVersion: min })),
      );
      const { container, state } = renderStep(ServerStep, context());
      await screen.findByText(/^Connecté à corvane/);
      expect(container.querySelector('.status.warning')?.textContent ?? null).toBe(
        shown === null ? null : warning(shown),
      );
      expect(state.nav.nextEnabled).toBe(true);
    });
  });
});
