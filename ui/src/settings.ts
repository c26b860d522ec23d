/** Host name of the operator's web server; also the default game host of the server record. */
export const SERVER_HOST: string = __CORVANE_SERVER_HOST__;
/** Scheme, host and port of the operator's web server, without a trailing slash. */
export const SERVER_ORIGIN: string = __CORVANE_SERVER_ORIGIN__;
/** Host name of the OpenWF project's site, where the Bootstrapper installer comes from. */
export const OPENWF_SITE_HOST: string = __CORVANE_OPENWF_SITE_HOST__;
/** This program's version, the project's ("0.1.0"). */
export const PRODUCT_VERSION: string = __CORVANE_VERSION__;

export const LAUNCHER_INFO_URL = `${SERVER_ORIGIN}/custom/corvaneLauncherInfo`;
export const REGISTER_URL = `${SERVER_ORIGIN}/webui/corvane-register.html`;
