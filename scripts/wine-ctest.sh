#!/usr/bin/env bash
# Runs the tests of a Windows build under Wine: scripts/wine-ctest.sh BUILD_DIR [CTEST ARGS...]
# Creates the build's private Wine prefix if needed and keeps one wineserver up for the whole
# run (without it every test pays for Wine's start-up), then stops it. Exits with ctest's status.
set -euo pipefail
if (($# < 1)); then
  echo "usage: scripts/wine-ctest.sh BUILD_DIR [CTEST ARGS...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift

. "$(dirname "$0")/../cmake/wine-env.sh"

stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT

wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot -i >/dev/null 2>&1 </dev/null
# A crashing test prints its backtrace instead of waiting on a crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1 </dev/null

status=0
# A test stuck in Wine must not hold the whole run: a generous limit per test (overridable).
ctest --test-dir "$build" --output-on-failure --timeout 300 "$@" || status=$?
exit $status
