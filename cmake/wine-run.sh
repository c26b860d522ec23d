#!/bin/sh
# Runs a Windows program under Wine, kept off the real home and display.
# Usage: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
# The prefix is BUILD_DIR/wine/prefix; scripts/wine-ctest.sh creates it and keeps a wineserver
# up, without which every start pays for Wine's own start-up.
set -e
build=$1
shift
. "$(dirname "$0")/wine-env.sh"
exec wine "$@"
