/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The native build sets these from its CMake cache; the defaults serve a plain `npm run build`.
const env = (name: string, fallback: string): string => process.env[name] || fallback;
const serverHost = env('CORVANE_SERVER_HOST', 'corvane.example');
const serverOrigin = env('CORVANE_SERVER_ORIGIN', `https://${serverHost}`).replace(/\/+$/, '');
const openwfSiteHost = env('CORVANE_OPENWF_SITE_HOST', 'openwf.io');

// The product's version is project()'s in the top CMakeLists.txt, read there when the native
// build does not pass it.
function projectVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const version = /\bproject\(\s*\w+\s+VERSION\s+([0-9.]+)/.exec(cmake)?.[1];
  if (!version) throw new Error('CMakeLists.txt: no VERSION in project()');
  return version;
}
const version = process.env['CORVANE_VERSION'] || projectVersion();

export default defineConfig({
  base: '/',
  plugins: [preact()],
  define: {
    __CORVANE_SERVER_HOST__: JSON.stringify(serverHost),
    __CORVANE_SERVER_ORIGIN__: JSON.stringify(serverOrigin),
    __CORVANE_OPENWF_SITE_HOST__: JSON.stringify(openwfSiteHost),
    __CORVANE_VERSION__: JSON.stringify(version),
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    // Only WebKitGTK and WebView2 load the page; both know modulepreload.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'happy-dom',
    setupFiles: ['tests/setup.ts'],
    include: ['tests/**/*.test.{ts,tsx}'],
  },
});
