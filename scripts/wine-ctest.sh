#!/usr/bin/env bash
# Runs the tests of a Windows build under Wine: scripts/wine-ctest.sh BUILD_DIR [CTEST ARGS...]
# Creates the build's private Wine prefix if needed and keeps one wineserver up for the whole
# run (without it every test pays for Wine's start-up), then stops it. The test program, and
# what it starts, make their windows on an Xvfb of the run's own (CORVANE_TEST_DISPLAY, read by
# tests/wine-run-display.sh); cmake/wine-run.sh still runs Wine without a display. Exits with
# ctest's status.
set -euo pipefail
if (($# < 1)); then
  echo "usage: scripts/wine-ctest.sh BUILD_DIR [CTEST ARGS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift

. "$(dirname "$0")/../cmake/wine-env.sh"

xvfb_pid=""
stop() {
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap stop EXIT

# Xvfb picks a free display number itself and writes it once it accepts clients.
display=""
if command -v Xvfb >/dev/null; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
    >"$build/wine/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s "$display_file" ]] && display=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
fi
if [[ -z "$display" ]]; then
  echo "wine-ctest: no Xvfb (package xvfb): the tests that make windows will fail" >&2
else
  export CORVANE_TEST_DISPLAY="$display"
fi

wineserver -p >/dev/null 2>&1 </dev/null
# Plain wineboot: "-i" would start a second service manager beside the one Wine starts itself,
# and every COM user would then wait 3 s for an RPC service that cannot start.
DISPLAY="$display" wine wineboot >/dev/null 2>&1 </dev/null
# One desktop process for the whole run, on the Xvfb. Otherwise each test program starts its own
# with the test's output handles, and ctest waits for it to linger out (about 1 s per test).
DISPLAY="$display" wine explorer.exe /desktop >/dev/null 2>&1 </dev/null &
# A crashing test prints its backtrace instead of waiting on a crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1 </dev/null
# No window manager runs on the Xvfb: the test programs' windows are left unmanaged, otherwise
# Wine waits 2 s for one each time a window is hidden. The installer itself keeps the default.
for program in corvane_tests.exe runtime_missing_dialog.exe; do
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed /t REG_SZ \
    /d N /f >/dev/null 2>&1 </dev/null
done

status=0
# A test stuck in Wine must not hold the whole run: a generous limit per test (overridable).
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" || status=$?
exit $status
