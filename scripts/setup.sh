#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs before the wizard or the tests can run:
# system packages, the page's npm packages, configure and build. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/packages.txt
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "== installing Debian packages: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

if ! command -v node >/dev/null || (( $(node -p 'process.versions.node.split(".")[0]') < 20 )); then
  echo "Node.js 20 or newer is needed to build the page (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
if [[ -f ui/package-lock.json ]]; then
  echo "== npm ci (ui)"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi

echo "== configure and build (Linux)"
cmake --preset dev >/dev/null
cmake --build --preset dev

echo "== configure and build (Linux, clang with AddressSanitizer and UndefinedBehaviorSanitizer)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize

# The WebView2 SDK (headers and loader DLL) for the Windows window, from the NuGet registry.
if command -v dotnet >/dev/null; then
  echo "== WebView2 SDK (dotnet restore)"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore cmake/webview2 --locked-mode \
    --packages build/webview2/packages -p:MSBuildProjectExtensionsPath="$PWD/build/webview2/obj/"
else
  echo "No dotnet here: corvane-installer.exe is not built; pass the WebView2 SDK's build/native folder as -DCORVANE_WEBVIEW2_SDK=... to cmake --preset windows (see README)."
fi

echo "== configure and build (Windows x64, mingw-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows
