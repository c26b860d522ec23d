/// <reference types="vite/client" />
// Build-time constants, replaced by Vite's `define` (see vite.config.ts).
declare const __CORVANE_SERVER_HOST__: string;
declare const __CORVANE_SERVER_ORIGIN__: string;
declare const __CORVANE_OPENWF_SITE_HOST__: string;
declare const __CORVANE_VERSION__: string;
