/**
 * The friendly faces of the backend's commands and events. Names, keys, answers and payloads
 * come from the generated module: a wrapper that no longer matches the backend fails `tsc`.
 * Everything still goes through the bridge: this module only types what crosses it.
 */
import { invoke, listen } from './bridge';
import {
  CANCELLED as BACKEND_CANCELLED,
  type CommandAnswers,
  type CommandArgs,
  type CommandName,
  type EventName,
  type EventPayloads,
} from './generated/backend';
import type { ServerInfo } from './types';

// The answer is the backend's word, not checked here: the pages stay defensive about it.
function send<N extends CommandName>(name: N, args: CommandArgs[N]): Promise<CommandAnswers[N]> {
  return invoke<CommandAnswers[N]>(name, args);
}

export function isWindows() {
  return send('is_windows', {});
}

export function checkWebview2Installed() {
  return send('check_webview2_installed', {});
}

export function detectSteamPath() {
  return send('detect_steam_path_cmd', {});
}

export function isValidSteamInstall(path: string) {
  return send('is_valid_steam_install_cmd', { path });
}

// A null `steamPath` searches every Steam library. The backend reads an absent key as null too,
// but the page always sends it.
export function findWarframeInstall(steamPath: string | null) {
  return send('find_warframe_install_cmd', { steamPath });
}

export function suggestInstallTarget(steamPath: string | null) {
  return send('suggest_install_target_cmd', { steamPath });
}

export function isValidWarframeInstall(path: string) {
  return send('is_valid_warframe_install_cmd', { path });
}

export function findDownloadedDepot(appId: number, depotId: number, steamPath: string | null) {
  return send('find_downloaded_depot_cmd', { appId, depotId, steamPath });
}

/** Emits `depot-move-progress` while it copies across volumes. */
export function installDownloadedDepot(contentDir: string, installDir: string) {
  return send('install_downloaded_depot', { contentDir, installDir });
}

/**
 * Emits `bootstrapper-download-progress` while it downloads. With the server's record, a
 * published `bootstrapperSha256` makes the backend refuse any other file.
 */
export function downloadBootstrapper(destPath: string, server: ServerInfo | null) {
  return send('download_bootstrapper', { destPath, server });
}

export function openInstaller(path: string) {
  return send('open_installer', { path });
}

/**
 * Emits the installer's download progress, then `linux-bootstrapper-output` line by line. The
 * server's record is read as by `downloadBootstrapper`.
 */
export function runLinuxBootstrapper(installDir: string, server: ServerInfo | null) {
  return send('run_linux_bootstrapper', { installDir, server });
}

export function buildConfigPreview(server: ServerInfo) {
  return send('build_config_preview', { server });
}

/** Answers the path of the written file. */
export function writeClientConfig(installDir: string, server: ServerInfo) {
  return send('write_client_config', { installDir, server });
}

export function createDesktopShortcut(installDir: string) {
  return send('create_desktop_shortcut', { installDir });
}

/**
 * Stops the depot move, the installer download or the download part of the Linux run, whichever
 * runs; that work then fails with `CANCELLED`. Nothing running is no error.
 */
export function cancelLongWork() {
  return send('cancel_long_work', {});
}

/** The exact error text of work stopped by `cancelLongWork`: the pages tell it from a failure. */
export const CANCELLED = BACKEND_CANCELLED;

/** Opens the program's log file in the system's handler. */
export function openSupportLog() {
  return send('open_support_log', {});
}

export type DepotMovePayload = EventPayloads['depot-move-progress'];
export type DownloadProgressPayload = EventPayloads['bootstrapper-download-progress'];
export type DownloadProgress = DownloadProgressPayload['progress'];
export type LinuxOutputPayload = EventPayloads['linux-bootstrapper-output'];

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * Payloads are only what the backend sent: `read` gives back the well-formed payload or null,
 * and a malformed one is dropped, never passed on.
 */
function on<E extends EventName>(
  event: E,
  read: (payload: unknown) => EventPayloads[E] | null,
  handler: (payload: EventPayloads[E]) => void,
): () => void {
  return listen(event, (payload) => {
    const wellFormed = read(payload);
    if (wellFormed !== null) handler(wellFormed);
  });
}

/**
 * Only the envelope is checked: the progress figures reach the handler as sent, and the bar
 * reads its percentage defensively.
 */
export function onDownloadProgress(
  handler: (payload: DownloadProgressPayload) => void,
): () => void {
  return on(
    'bootstrapper-download-progress',
    (payload) =>
      isObject(payload) && isObject(payload['progress'])
        ? (payload as unknown as DownloadProgressPayload)
        : null,
    handler,
  );
}

export function onLinuxOutput(handler: (payload: LinuxOutputPayload) => void): () => void {
  return on(
    'linux-bootstrapper-output',
    (payload) =>
      isObject(payload) && typeof payload['line'] === 'string' ? { line: payload['line'] } : null,
    handler,
  );
}

export function onDepotMoveProgress(handler: (payload: DepotMovePayload) => void): () => void {
  return on(
    'depot-move-progress',
    (payload) => {
      const { done, total } = isObject(payload) ? payload : {};
      return typeof done === 'number' && typeof total === 'number' ? { done, total } : null;
    },
    handler,
  );
}
