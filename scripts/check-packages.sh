#!/usr/bin/env bash
# Checks the packages scripts/package.sh left in build/; exits 1 if any check fails.
#   Debian package: its files and fields, lintian (no error), the desktop entry and AppStream
#   metadata validated as installed, and the installed program opening its window under Xvfb.
#   Windows program and zip: the zip's files, the program's identity (and the loader it carries),
#   the notice; what the program imports and its security flags; the program copied alone into
#   an empty folder of a new Wine user reaching the runtime-missing dialog.
#   Both: built with the release settings, not a test build's local origins.
set -uo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
app_id=$(sed -n 's/^CORVANE_APP_ID:[A-Z]*=//p' build/release/CMakeCache.txt 2>/dev/null)
deb=build/corvane-installer_${version}_amd64.deb
zip=build/corvane-installer-${version}-win64.zip
exe=build/corvane-installer-${version}-win64.exe
export CORVANE_ARTIFACTS=$PWD/build/artifacts

failed=0
check() {  # WHAT COMMAND...: runs one check, its output indented
  local what=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failed=1
  fi
  [[ -n "$out" ]] && sed 's/^/      /' <<<"$out"
  return 0
}

for f in "$deb" "$zip" "$exe"; do
  [[ -f "$f" ]] || { echo "FAIL  $f is missing: run scripts/package.sh first" >&2; exit 1; }
done
[[ -n "$app_id" ]] || { echo "FAIL  no application id in build/release/CMakeCache.txt" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml

echo "== $deb"
deb_files() {
  local expected actual
  expected=$(sort <<EOF
./usr/bin/corvane-installer
./usr/share/applications/$app_id.desktop
./usr/share/doc/corvane-installer/changelog.gz
./usr/share/doc/corvane-installer/copyright
./usr/share/icons/hicolor/128x128/apps/$app_id.png
./usr/share/icons/hicolor/256x256/apps/$app_id.png
./usr/share/icons/hicolor/32x32/apps/$app_id.png
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/corvane-installer.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
EOF
)
  actual=$(cd "$root" && find . -type f | sort)
  diff <(echo "$expected") <(echo "$actual") || return 1
  # Each PNG sits in the folder of its real size.
  for size in 32 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" |
      grep -q "$size x $size" || { echo "the ${size}x$size icon is not $size px"; return 1; }
  done
}
check "files: the program, desktop entry, metainfo, icons, documentation" deb_files

deb_fields() {
  local depends
  [[ "$(dpkg-deb -f "$deb" Package Version Architecture Recommends)" == \
     $'Package: corvane-installer\nVersion: '"$version"$'\nArchitecture: amd64\nRecommends: wine' ]] ||
    { dpkg-deb -f "$deb" Package Version Architecture Recommends; return 1; }
  # Computed from the program's libraries: the toolkit and the web engine must be there.
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libc6; do
    [[ "$depends" == *"$lib "* ]] || { echo "Depends lacks $lib"; return 1; }
  done
}
check "fields: name, version, architecture, Depends from the binary, Recommends wine" deb_fields

check "lintian: no error (warnings shown)" lintian --fail-on error "$deb"
check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
# The tree check also finds the metainfo's launchable: the desktop entry of that name.
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$root"

history() {
  # Both histories are written by hand: a new version needs an entry in each.
  zcat "$root/usr/share/doc/corvane-installer/changelog.gz" | head -1 |
    grep -F "corvane-installer ($version)" || { echo "changelog.gz does not start at $version"; return 1; }
  grep -m1 '<release ' "$metainfo" | grep -F "version=\"$version\"" ||
    { echo "the metainfo's latest release is not $version"; return 1; }
}
check "changelog and metainfo releases start at $version" history

check "the installed program opens its window (title, WM_CLASS = StartupWMClass, icon, page)" \
  python3 packaging/check_window.py "$root/usr/bin/corvane-installer" "$desktop"

echo "== $zip, $exe"
sdk=$(sed -n 's/^CORVANE_WEBVIEW2_SDK:[A-Z]*=//p' build/windows-release/CMakeCache.txt 2>/dev/null)
check "files, program identity (version resource, icon, manifest, loader), LISEZMOI.txt" \
  python3 packaging/check_windows_zip.py "$zip" "$version" "$(sed -n 's/^Name=//p' "$desktop")" \
  "$sdk/x64/WebView2Loader.dll"
check "the downloadable program is the zip's" \
  cmp "$exe" <(unzip -p "$zip" "corvane-installer-$version-win64/corvane-installer.exe")

# ---- What the Windows program loads --------------------------------------------------------
# Its import table names only the DLLs of packaging/allowed-imports.txt (the system's known DLLs,
# and comctl32 through the manifest): any other would be looked for beside the program first, in
# the player's download folder. Its headers ask for ASLR with high entropy and for NX.
check "imports only allowed system DLLs; ASLR (dynamic base, high entropy) and NX" \
  packaging/check_windows_imports.sh "$exe"

# The runtime-missing dialog is read by the Windows test build's dialog probe.
alone() {
  cmake --build build/windows --target dialog_probe >/dev/null || return 1
  packaging/check_windows_alone.sh "$exe" "$app_id" "$sdk/x64/WebView2Loader.dll" \
    build/windows/tests/dialog_probe.exe
}
check "copied alone into an empty folder, under Wine (no runtime): loader written, runtime dialog" \
  alone

# A test build points both origins at the fixture server; a player's must not.
no_test_origin() {
  ! grep -q '127\.0\.0\.1:18480' "$root/usr/bin/corvane-installer" &&
    ! unzip -p "$zip" '*/corvane-installer.exe' | grep -q '127\.0\.0\.1:18480'
}
check "both programs are release builds (no fixture-server origin)" no_test_origin

exit $failed
