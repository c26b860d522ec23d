#!/usr/bin/env bash
# Builds what a player installs, into build/:
#   corvane-installer_<version>_amd64.deb    (release preset, cpack -G DEB)
#   corvane-installer-<version>-win64.exe    (windows preset's toolchain: the program, one file)
#   corvane-installer-<version>-win64.zip    (the same program and its French read-me, cpack)
# scripts/check-packages.sh checks them. Needs what scripts/setup.sh installs (and has run once:
# the page's npm packages, the WebView2 SDK).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

echo "== Debian package (release build)"
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB)
cp build/release/corvane-installer_"$version"_amd64.deb build/

# The windows preset is a test build (debug, origins on the local fixture server): the zip is
# built beside it, in build/windows-release, with the release build's settings, so that both
# packages talk to the same servers under the same application id.
echo "== Windows program and zip (release build, mingw-w64)"
settings=()
for name in CORVANE_SERVER_HOST CORVANE_OPENWF_SITE_HOST CORVANE_APP_ID CORVANE_SERVER_ORIGIN \
            CORVANE_OPENWF_ORIGIN CORVANE_PACKAGE_MAINTAINER; do
  settings+=("-D$name=$(sed -n "s/^$name:[A-Z]*=//p" build/release/CMakeCache.txt)")
done
cmake --preset windows -B build/windows-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  "${settings[@]}" >/dev/null
cmake --build build/windows-release
if [[ ! -f build/windows-release/src/host/corvane-installer.exe ]]; then
  echo "corvane-installer.exe was not built: the WebView2 SDK is missing (run scripts/setup.sh," \
       "or pass -DCORVANE_WEBVIEW2_SDK=... as the README says)." >&2
  exit 1
fi
(cd build/windows-release && cpack -G ZIP)
cp build/windows-release/corvane-installer-"$version"-win64.zip build/
# The stripped program, as the zip holds it: it runs alone, from any folder.
name=corvane-installer-"$version"-win64
unzip -p build/"$name".zip "$name"/corvane-installer.exe >build/"$name".exe

echo "== packages"
ls -l build/corvane-installer_"$version"_amd64.deb build/corvane-installer-"$version"-win64.exe \
  build/corvane-installer-"$version"-win64.zip
