#!/usr/bin/env bash
# Builds what a player installs, into build/:
#   corvane-installer_<version>_amd64.deb    (release preset, cpack -G DEB)
#   corvane-installer-<version>-win64.exe    (windows preset's toolchain: the program, one file)
#   corvane-installer-<version>-win64.zip    (the same program and its French read-me, cpack)
#   SHA256SUMS                               (the three above, in sha256sum's format)
# The Windows program is signed (Authenticode) when these are set:
#   CORVANE_SIGN_PKCS12         PKCS#12 file holding the signing certificate and its key
#   CORVANE_SIGN_PASSWORD_FILE  file holding that file's password
#   CORVANE_SIGN_TIMESTAMP_URL  RFC 3161 time-stamping service (optional)
# scripts/check-packages.sh checks them. Needs what scripts/setup.sh installs (and has run once:
# the page's npm packages, the WebView2 SDK).
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

pkcs12=${CORVANE_SIGN_PKCS12:-} password_file=${CORVANE_SIGN_PASSWORD_FILE:-}
timestamp=${CORVANE_SIGN_TIMESTAMP_URL:-}
if [[ -n "$pkcs12" ]]; then
  for f in "$pkcs12" "$password_file"; do
    [[ -f "$f" && -r "$f" ]] || {
      echo "CORVANE_SIGN_PKCS12 and CORVANE_SIGN_PASSWORD_FILE must name readable files" \
           "(got \"$pkcs12\" and \"$password_file\")." >&2
      exit 1
    }
  done
  pkcs12=$(realpath "$pkcs12") password_file=$(realpath "$password_file")
  signing="signed with $pkcs12${timestamp:+, time-stamped by $timestamp}"
elif [[ -n "$password_file$timestamp" ]]; then
  echo "CORVANE_SIGN_PASSWORD_FILE and CORVANE_SIGN_TIMESTAMP_URL need CORVANE_SIGN_PKCS12." >&2
  exit 1
else
  signing="UNSIGNED (no CORVANE_SIGN_PKCS12): Windows will name no publisher"
fi

# Sums of an earlier run must not outlive packages this run replaces.
rm -f build/SHA256SUMS

echo "== Debian package (release build)"
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB)
cp build/release/corvane-installer_"$version"_amd64.deb build/

# The windows preset is a test build (debug, origins on the local fixture server): the zip is
# built beside it, in build/windows-release, with the release build's settings, so that both
# packages talk to the same servers under the same application id.
echo "== Windows program and zip (release build, mingw-w64): $signing"
settings=()
for name in CORVANE_SERVER_HOST CORVANE_OPENWF_SITE_HOST CORVANE_APP_ID CORVANE_SERVER_ORIGIN \
            CORVANE_OPENWF_ORIGIN CORVANE_PACKAGE_MAINTAINER; do
  settings+=("-D$name=$(sed -n "s/^$name:[A-Z]*=//p" build/release/CMakeCache.txt)")
done
cmake --preset windows -B build/windows-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  "${settings[@]}" -DCORVANE_SIGN_PKCS12="$pkcs12" -DCORVANE_SIGN_PASSWORD_FILE="$password_file" \
  -DCORVANE_SIGN_TIMESTAMP_URL="$timestamp" >/dev/null
cmake --build build/windows-release
if [[ ! -f build/windows-release/src/host/corvane-installer.exe ]]; then
  echo "corvane-installer.exe was not built: the WebView2 SDK is missing (run scripts/setup.sh," \
       "or pass -DCORVANE_WEBVIEW2_SDK=... as the README says)." >&2
  exit 1
fi
(cd build/windows-release && cpack -G ZIP)
cp build/windows-release/corvane-installer-"$version"-win64.zip build/
# The stripped (and signed) program, as the zip holds it: it runs alone, from any folder.
name=corvane-installer-"$version"-win64
unzip -p build/"$name".zip "$name"/corvane-installer.exe >build/"$name".exe

echo "== packages"
packages=(corvane-installer_"$version"_amd64.deb "$name".exe "$name".zip)
(cd build && sha256sum "${packages[@]}" >SHA256SUMS && ls -l "${packages[@]}" SHA256SUMS)
echo "The Windows program is $signing."
