#!/usr/bin/env bash
# Sets up what the window needs (scripts/test.sh sets up the rest), then opens the wizard: the dev
# build, whose origins are the local fixture server on 127.0.0.1:18480, started here, so the whole
# wizard can be walked offline.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: the wizard is a window and needs a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  echo "Without one, try: xvfb-run -a scripts/run.sh (nothing will be visible)." >&2
  exit 1
fi

fixture_pid=""
if [[ -f tests/fixtures/fixture_server.py ]]; then
  if python3 -c 'import socket; socket.create_connection(("127.0.0.1", 18480), 1)' 2>/dev/null; then
    echo "== something already listens on 127.0.0.1:18480; using it as the fixture server"
  else
    echo "== fixture server on 127.0.0.1:18480"
    python3 tests/fixtures/fixture_server.py --port 18480 >/dev/null &
    fixture_pid=$!
    trap '[[ -n "$fixture_pid" ]] && kill "$fixture_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  fi
fi

echo "== corvane-installer"
status=0
build/dev/src/host/corvane-installer || status=$?
exit $status
