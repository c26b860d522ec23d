#!/usr/bin/env bash
# Sets up everything, then runs every test suite of the project; exits non-zero if any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

status=0
echo "== Linux tests (unit, process, end-to-end)"
ctest --preset dev || status=1

exit $status
