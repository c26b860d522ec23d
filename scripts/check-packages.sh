#!/usr/bin/env bash
# Checks the packages scripts/package.sh left in build/; exits 1 if any check fails.
#   Debian package: its files and fields, lintian (no error), the desktop entry and AppStream
#   metadata validated as installed, the program's hardening, and the installed program opening
#   its window under Xvfb.
#   Windows program and zip: the zip's files, the program's identity (and the loader it carries),
#   the notice; what the program imports and its security flags; its signature verifying when
#   the package step signed it (CORVANE_SIGN_CAFILE: the certificates it must lead to, by
#   default the system's); the signing step tried with a
#   throwaway certificate; the program copied alone into an empty folder of a new Wine user
#   reaching the runtime-missing dialog.
#   All: SHA256SUMS matching the packages; built with the release settings, not a test build's
#   local origins.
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

root=$(mktemp -d) scratch=$(mktemp -d)
trap 'rm -rf "$root" "$scratch"' EXIT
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

hardened() {  # PROGRAM
  # Control-flow protection is left out: Debian 12's own C start files carry no CET marking, so
  # no program linked there has it (Debian's own programs neither).
  hardening-check --nocfprotection "$1"
}
check "the program is hardened (PIE, stack protector, fortify, RELRO, immediate binding)" \
  hardened "$root/usr/bin/corvane-installer"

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
signer() {  # PROGRAM: the common name of its signer (the publisher Windows shows); 1 if unsigned
  local subject
  subject=$(osslsigncode verify -in "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Subject: //p' |
            head -1)
  [[ "$subject" == */CN=* ]] || return 1
  subject=${subject##*/CN=}
  printf '%b\n' "${subject%%/*}"  # osslsigncode writes non-ASCII bytes as \xHH
}
cache() {  # NAME: a setting of the Windows release build
  sed -n "s/^$1:[A-Z]*=//p" build/windows-release/CMakeCache.txt 2>/dev/null
}
# The signing certificate's common name when the package step was to sign, else empty.
publisher=$(cache CORVANE_SIGN_PUBLISHER)
sdk=$(cache CORVANE_WEBVIEW2_SDK)
check "files, program identity (version resource, icon, manifest, loader), LISEZMOI.txt" \
  python3 packaging/check_windows_zip.py "$zip" "$version" "$(sed -n 's/^Name=//p' "$desktop")" \
  "$sdk/x64/WebView2Loader.dll" "$publisher"
check "the downloadable program is the zip's" \
  cmp "$exe" <(unzip -p "$zip" "corvane-installer-$version-win64/corvane-installer.exe")

signature() {
  local ca=${CORVANE_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt} out
  if [[ -z "$publisher" ]]; then
    # That it then carries no signature is the zip check's (the read-me says so).
    echo "unsigned: scripts/package.sh was given no CORVANE_SIGN_PKCS12"
    return 0
  fi
  out=$(osslsigncode verify -CAfile "$ca" -in "$exe" 2>&1) ||
    { echo "$out"; echo "the program's signature does not verify against $ca"; return 1; }
  [[ "$(signer "$exe")" == "$publisher" ]] ||
    { echo "signed by « $(signer "$exe") », not « $publisher »"; return 1; }
  echo "signed by « $publisher », verified against $ca"
}
check "the program's signature verifies, when the package step signed it" signature

# The signing step itself, as scripts/package.sh runs it, with a certificate and a time-stamping
# service made here: what it signs verifies against that certificate only, carries a time stamp
# from that service, and stops verifying once a byte changes.
signing() {
  local dir=$scratch/signing program=$scratch/signing/program.exe out tsa port="" status
  mkdir -p "$dir/tsa"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane signing test" \
    -addext extendedKeyUsage=codeSigning -keyout "$dir/key.pem" -out "$dir/cert.pem" \
    2>"$dir/openssl.txt" || { cat "$dir/openssl.txt"; return 1; }
  openssl rand -hex 16 >"$dir/password"
  openssl pkcs12 -export -inkey "$dir/key.pem" -in "$dir/cert.pem" -out "$dir/test.p12" \
    -passout file:"$dir/password" || return 1
  # From the unsigned program, as the package step has it.
  osslsigncode remove-signature -in "$exe" -out "$program" >/dev/null 2>&1 || cp "$exe" "$program"
  python3 packaging/timestamp_service.py "$dir/tsa" >"$dir/tsa/port" 2>"$dir/tsa/log" &
  tsa=$!
  for _ in $(seq 100); do  # until it listens (it prints its port), or ends
    port=$(cat "$dir/tsa/port")
    [[ -z "$port" ]] && kill -0 "$tsa" 2>/dev/null || break
    sleep 0.1
  done
  status=1
  [[ -n "$port" ]] && packaging/sign_windows_program.sh "$program" "$dir/signed.exe" \
    "$dir/test.p12" "$dir/password" "http://127.0.0.1:$port" && status=0
  kill "$tsa" 2>/dev/null
  wait "$tsa" 2>/dev/null
  [[ -n "$port" ]] || { cat "$dir/tsa/log"; echo "the time-stamping service did not start"; }
  ((status == 0)) || return 1

  out=$(osslsigncode verify -CAfile "$dir/cert.pem" -TSA-CAfile "$dir/tsa/TSA.pem" \
        -in "$dir/signed.exe" 2>&1) ||
    { echo "$out"; echo "the signed copy does not verify against its certificate"; return 1; }
  [[ "$(signer "$dir/signed.exe")" == "Corvane signing test" ]] ||
    { echo "the signed copy names $(signer "$dir/signed.exe") as its signer"; return 1; }
  grep -q 'Timestamp Server Signature verification: ok' <<<"$out" ||
    { echo "$out"; echo "the signed copy carries no valid time stamp"; return 1; }
  echo "signed copy: verifies against the test certificate, time-stamped by the test service"

  # Without -CAfile, osslsigncode trusts the system's certificates.
  if out=$(osslsigncode verify -in "$dir/signed.exe" 2>&1); then
    echo "$out"; echo "the signed copy verifies without its certificate"; return 1
  fi
  grep -q 'self-signed certificate' <<<"$out" ||
    { echo "$out"; echo "without its certificate: not refused for its chain"; return 1; }
  echo "without its certificate: refused (self-signed certificate)"

  # A byte of the program's code, well inside what the signature covers.
  local offset=$(($(stat -c %s "$program") / 2))
  python3 -c 'import sys
path, offset = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    f.seek(offset)
    byte = f.read(1)[0]
    f.seek(offset)
    f.write(bytes([byte ^ 0xFF]))' "$dir/signed.exe" "$offset"
  if out=$(osslsigncode verify -CAfile "$dir/cert.pem" -TSA-CAfile "$dir/tsa/TSA.pem" \
           -in "$dir/signed.exe" 2>&1); then
    echo "$out"; echo "the signed copy still verifies with byte $offset flipped"; return 1
  fi
  grep -q 'MISMATCH' <<<"$out" ||
    { echo "$out"; echo "with byte $offset flipped: not refused for its digest"; return 1; }
  echo "with byte $offset flipped: refused (message digest mismatch)"
}
check "signing: a throwaway-signed copy verifies, not without its certificate, nor once altered" \
  signing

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

echo "== build/SHA256SUMS"
sums() {
  local listed
  [[ -f build/SHA256SUMS ]] || { echo "build/SHA256SUMS is missing"; return 1; }
  listed=$(sed 's/^[0-9a-f]\{64\}  //' build/SHA256SUMS | sort)
  [[ "$listed" == "$(printf '%s\n' "${deb#build/}" "${exe#build/}" "${zip#build/}" | sort)" ]] ||
    { echo "SHA256SUMS lists:"; echo "$listed"; return 1; }
  (cd build && sha256sum --strict -c SHA256SUMS)
}
check "the sums of the three packages, in sha256sum's format" sums

exit $failed
