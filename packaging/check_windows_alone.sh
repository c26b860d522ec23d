#!/usr/bin/env bash
# The Windows program as a new player runs it: copied alone into an empty folder, started in a
# fresh Wine prefix (nothing written for this user yet) that has no WebView2 runtime. It must
# write the loader it carries into the user's data folder, show the runtime-missing "Error"
# dialog over its window, and end with a non-zero status once the dialog is closed.
# usage: check_windows_alone.sh PROGRAM APP_ID LOADER_DLL DIALOG_PROBE
set -euo pipefail
if (($# != 4)); then
  echo "usage: check_windows_alone.sh PROGRAM APP_ID LOADER_DLL DIALOG_PROBE" >&2
  exit 2
fi
program=$1 app_id=$2 loader=$3 probe=$4
root=$(cd "$(dirname "$0")/.." && pwd)

build=$(mktemp -d)  # what cmake/wine-env.sh keeps its prefix and home in
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$build"
}
trap cleanup EXIT
. "$root/cmake/wine-env.sh"

mkdir "$build/download"
cp "$program" "$build/download/corvane-installer.exe"

display_file=$build/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 \
  </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"

wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
out=$(wine "$probe" "Z:${build//\//\\}\\download\\corvane-installer.exe" 2>"$build/stderr" \
      </dev/null) || true
echo "$out"
sed 's/^/stderr: /' "$build/stderr" | grep -v -e '^stderr: $' | tail -5

failed=0
expect() {  # LINE: a line the probe must have printed
  grep -qxF -- "$1" <<<"$out" || { echo "missing: $1"; failed=1; }
}
expect "dialog #32770 Error"
expect "owner Installateur Warframe Corvane"
expect "pressed OK"
expect "closed"
expect "remaining 0"
grep -q '^control SysLink Could not find the WebView2 Runtime\.' <<<"$out" ||
  { echo "the dialog does not say the runtime is missing"; failed=1; }
exit_line=$(grep '^exit ' <<<"$out" || true)
if [[ -z "$exit_line" || "$exit_line" == "exit 0" || "$exit_line" == "exit timeout" ]]; then
  echo "the program must end with a non-zero status, got: ${exit_line:-nothing}"
  failed=1
fi

# The loader came out of the program into the user's data folder, byte for byte.
copies=("$WINEPREFIX"/drive_c/users/*/AppData/Local/"$app_id"/WebView2Loader-*.dll)
if [[ ${#copies[@]} -ne 1 || ! -f "${copies[0]}" ]]; then
  echo "no single copy of the loader in the user's data folder: ${copies[*]}"
  failed=1
elif ! cmp -s "${copies[0]}" "$loader"; then
  echo "${copies[0]} is not the SDK's WebView2Loader.dll"
  failed=1
else
  echo "loader written to ${copies[0]#"$WINEPREFIX"/}"
fi
exit $failed
