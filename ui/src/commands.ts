/**
 * The backend commands and events the page uses, each name and argument key written here only.
 * Everything still goes through the bridge: this module only types what crosses it.
 */
import { invoke, listen } from './bridge';
import type { ServerInfo } from './types';

/** What each argument key carries; a key means the same thing in every command. */
interface ArgValues {
  path: string;
  // The backend reads an absent key as null; the page always sends it, null meaning "search
  // every Steam library".
  steamPath: string | null;
  appId: number;
  depotId: number;
  contentDir: string;
  installDir: string;
  destPath: string;
  server: ServerInfo;
}

/**
 * The backend's command table: each command's argument keys in the order the backend reads
 * them, which is also the order in which it reports the first bad one.
 */
export const COMMAND_ARGS = {
  is_windows: [],
  check_webview2_installed: [],
  detect_steam_path_cmd: [],
  is_valid_steam_install_cmd: ['path'],
  find_warframe_install_cmd: ['steamPath'],
  suggest_install_target_cmd: ['steamPath'],
  is_valid_warframe_install_cmd: ['path'],
  find_downloaded_depot_cmd: ['appId', 'depotId', 'steamPath'],
  install_downloaded_depot: ['contentDir', 'installDir'],
  download_bootstrapper: ['destPath'],
  open_installer: ['path'],
  run_linux_bootstrapper: ['installDir'],
  build_config_preview: ['server'],
  write_client_config: ['installDir', 'server'],
  create_desktop_shortcut: ['installDir'],
  cancel_long_work: [],
  open_support_log: [],
} as const satisfies Record<string, readonly (keyof ArgValues)[]>;

export type CommandName = keyof typeof COMMAND_ARGS;

/** The argument object of a command: exactly the keys of its table line. */
export type CommandArgs<N extends CommandName> = {
  [K in (typeof COMMAND_ARGS)[N][number]]: ArgValues[K];
};

/** A command's answer as JSON carries it; a command that only succeeds or fails answers null. */
interface CommandAnswers {
  is_windows: boolean;
  check_webview2_installed: boolean;
  detect_steam_path_cmd: string | null;
  is_valid_steam_install_cmd: boolean;
  find_warframe_install_cmd: string | null;
  suggest_install_target_cmd: string | null;
  is_valid_warframe_install_cmd: boolean;
  find_downloaded_depot_cmd: string | null;
  install_downloaded_depot: null;
  download_bootstrapper: null;
  open_installer: null;
  run_linux_bootstrapper: null;
  build_config_preview: string;
  write_client_config: string;
  create_desktop_shortcut: null;
  cancel_long_work: null;
  open_support_log: null;
}

// The answer is the backend's word, not checked here: the pages stay defensive about it.
function send<N extends CommandName>(name: N, args: CommandArgs<N>): Promise<CommandAnswers[N]> {
  return invoke<CommandAnswers[N]>(name, args);
}

export function isWindows(): Promise<boolean> {
  return send('is_windows', {});
}

export function checkWebview2Installed(): Promise<boolean> {
  return send('check_webview2_installed', {});
}

export function detectSteamPath(): Promise<string | null> {
  return send('detect_steam_path_cmd', {});
}

export function isValidSteamInstall(path: string): Promise<boolean> {
  return send('is_valid_steam_install_cmd', { path });
}

export function findWarframeInstall(steamPath: string | null): Promise<string | null> {
  return send('find_warframe_install_cmd', { steamPath });
}

export function suggestInstallTarget(steamPath: string | null): Promise<string | null> {
  return send('suggest_install_target_cmd', { steamPath });
}

export function isValidWarframeInstall(path: string): Promise<boolean> {
  return send('is_valid_warframe_install_cmd', { path });
}

export function findDownloadedDepot(
  appId: number,
  depotId: number,
  steamPath: string | null,
): Promise<string | null> {
  return send('find_downloaded_depot_cmd', { appId, depotId, steamPath });
}

/** Emits `depot-move-progress` while it copies across volumes. */
export function installDownloadedDepot(contentDir: string, installDir: string): Promise<null> {
  return send('install_downloaded_depot', { contentDir, installDir });
}

/** Emits `bootstrapper-download-progress` while it downloads. */
export function downloadBootstrapper(destPath: string): Promise<null> {
  return send('download_bootstrapper', { destPath });
}

export function openInstaller(path: string): Promise<null> {
  return send('open_installer', { path });
}

/** Emits the installer's download progress, then `linux-bootstrapper-output` line by line. */
export function runLinuxBootstrapper(installDir: string): Promise<null> {
  return send('run_linux_bootstrapper', { installDir });
}

export function buildConfigPreview(server: ServerInfo): Promise<string> {
  return send('build_config_preview', { server });
}

/** Answers the path of the written file. */
export function writeClientConfig(installDir: string, server: ServerInfo): Promise<string> {
  return send('write_client_config', { installDir, server });
}

export function createDesktopShortcut(installDir: string): Promise<null> {
  return send('create_desktop_shortcut', { installDir });
}

/**
 * Stops the depot move, the installer download or the download part of the Linux run, whichever
 * runs; that work then fails with `CANCELLED`. Nothing running is no error.
 */
export function cancelLongWork(): Promise<null> {
  return send('cancel_long_work', {});
}

/** The exact error text of work stopped by `cancelLongWork`: the pages tell it from a failure. */
export const CANCELLED = 'Annulé à ta demande.';

/** Opens the program's log file in the system's handler. */
export function openSupportLog(): Promise<null> {
  return send('open_support_log', {});
}

/** The backend's event names. */
export const EVENTS = {
  downloadProgress: 'bootstrapper-download-progress',
  linuxOutput: 'linux-bootstrapper-output',
  depotMoveProgress: 'depot-move-progress',
} as const;

export type EventName = (typeof EVENTS)[keyof typeof EVENTS];

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percentage: number;
}

export interface DownloadProgressPayload {
  progress: DownloadProgress;
}

export interface LinuxOutputPayload {
  line: string;
}

export interface DepotMovePayload {
  done: number;
  total: number;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

// Payloads are only what the backend sent: a malformed one is dropped, never passed on.

/**
 * Only the envelope is checked: the progress figures reach the handler as sent, and the bar
 * reads its percentage defensively.
 */
export function onDownloadProgress(handler: (payload: DownloadProgressPayload) => void): () => void {
  return listen(EVENTS.downloadProgress, (payload) => {
    if (isObject(payload) && isObject(payload['progress'])) {
      handler(payload as unknown as DownloadProgressPayload);
    }
  });
}

export function onLinuxOutput(handler: (payload: LinuxOutputPayload) => void): () => void {
  return listen(EVENTS.linuxOutput, (payload) => {
    if (isObject(payload) && typeof payload['line'] === 'string') {
      handler({ line: payload['line'] });
    }
  });
}

export function onDepotMoveProgress(handler: (payload: DepotMovePayload) => void): () => void {
  return listen(EVENTS.depotMoveProgress, (payload) => {
    const { done, total } = isObject(payload) ? payload : {};
    if (typeof done === 'number' && typeof total === 'number') handler({ done, total });
  });
}
