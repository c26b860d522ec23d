#!/usr/bin/env bash
# What a fresh Debian 12 machine needs before the wizard or the tests can run:
#   scripts/setup.sh run    the window only (scripts/run.sh): the run packages, the page's npm
#                           packages, the dev build's program
#   scripts/setup.sh [test] everything (scripts/test.sh): the above, the test tools' packages,
#                           the whole dev build, the sanitizer, TSan and Windows builds and the
#                           WebView2 SDK
# Safe to run again: a step whose result is already there is skipped, so a second run costs
# little more than the builds' own up-to-date check.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
# The window alone goes without the packages' recommendations: half the download (media
# codecs, ImageMagick, Ghostscript...), nothing it uses. The tests keep them, as they always ran.
case "$mode" in
  run)
    lists=(scripts/packages-run.txt)
    apt_options=(--no-install-recommends)
    ;;
  test)
    lists=(scripts/packages-run.txt scripts/packages-test.txt)
    apt_options=()
    ;;
  *)
    echo "usage: scripts/setup.sh [run|test]" >&2
    exit 2
    ;;
esac

# One dpkg-query for the whole list: one per package costs half a second on every run.
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] || wanted+=("$pkg")
done < <(cat "${lists[@]}")
declare -A installed=()
while read -r pkg status; do
  [[ "$status" == "install ok installed" ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "== installing Debian packages: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${apt_options[@]}" "${missing[@]}"
  else
    echo "Missing Debian packages. Run:" >&2
    echo "  sudo apt-get install ${apt_options[*]}${apt_options[*]:+ }${missing[*]}" >&2
    exit 1
  fi
fi

if ! command -v node >/dev/null || (( $(node -p 'process.versions.node.split(".")[0]') < 20 )); then
  echo "Node.js 20 or newer is needed to build the page (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
# npm ci wipes and refills node_modules (and the page is rebuilt after it): only when the lock
# file differs from the one last installed, whose hash is kept inside node_modules.
if [[ -f ui/package-lock.json ]]; then
  lock_hash=$(sha256sum <ui/package-lock.json | cut -d' ' -f1)
  stamp=ui/node_modules/.corvane-package-lock.sha256
  if [[ "$(cat "$stamp" 2>/dev/null)" != "$lock_hash" ]]; then
    echo "== npm ci (ui)"
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_hash" >"$stamp"
  else
    echo "== npm packages (ui) already installed for this package-lock.json"
  fi
fi

# Configures a preset's folder when it has none yet, the presets changed since or `force` is
# set; otherwise the build itself re-runs CMake when a CMakeLists.txt or a globbed folder changed.
configure() {
  local preset=$1 force=${2:-}
  if [[ -n "$force" || ! build/$preset/build.ninja -nt CMakePresets.json ]]; then
    cmake --preset "$preset" >/dev/null
  fi
}
build() {
  configure "$@"
  cmake --build --preset "$1"
}

if [[ "$mode" == run ]]; then
  # The window alone: the test programs, tools and other builds are for scripts/test.sh.
  echo "== build (Linux, the program only)"
  configure dev
  cmake --build --preset dev --target corvane-installer
  exit 0
fi

echo "== build (Linux)"
build dev

echo "== build (Linux, clang with AddressSanitizer and UndefinedBehaviorSanitizer)"
build sanitize

echo "== build (Linux, clang with ThreadSanitizer: the test program only)"
build tsan

# The WebView2 SDK (headers and loader DLL) for the Windows window, from the NuGet registry;
# restored again only when the project or its lock file changed.
restored=""
if command -v dotnet >/dev/null; then
  restore_hash=$(cat cmake/webview2/webview2.csproj cmake/webview2/packages.lock.json | sha256sum |
                 cut -d' ' -f1)
  stamp=build/webview2/restored.sha256
  if [[ "$(cat "$stamp" 2>/dev/null)" != "$restore_hash" || ! -f build/webview2/obj/project.assets.json ]]; then
    echo "== WebView2 SDK (dotnet restore)"
    DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore cmake/webview2 --locked-mode \
      --packages build/webview2/packages -p:MSBuildProjectExtensionsPath="$PWD/build/webview2/obj/"
    echo "$restore_hash" >"$stamp"
    restored=1  # the Windows build looks for the SDK when it is configured
  else
    echo "== WebView2 SDK already restored for this lock file"
  fi
else
  echo "No dotnet here: corvane-installer.exe is not built; pass the WebView2 SDK's build/native folder as -DCORVANE_WEBVIEW2_SDK=... to cmake --preset windows (see README)."
fi

echo "== build (Windows x64, mingw-w64)"
build windows "$restored"
