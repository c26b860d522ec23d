#!/bin/sh
# cmake/wine-run.sh for the test program: the same private Wine, on the X server that
# scripts/wine-ctest.sh starts for the run (CORVANE_TEST_DISPLAY), so that tests can make
# windows. Without it, Wine has no display, as for any other program.
set -e
build=$1
shift
. "$(dirname "$0")/../cmake/wine-env.sh"
if [ -n "${CORVANE_TEST_DISPLAY:-}" ]; then export DISPLAY="$CORVANE_TEST_DISPLAY"; fi
exec wine "$@"
