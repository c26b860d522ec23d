#!/usr/bin/env bash
# Sets up everything, then runs every test suite of the project; exits non-zero if any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

status=0
echo "== Linux tests (unit, process, end-to-end)"
ctest --preset dev || status=1

echo "== Linux unit and process tests again, clang build under ASan and UBSan"
ctest --preset sanitize || status=1

echo "== Page tests (Vitest)"
(cd ui && npm test) || status=1

echo "== Fuzzing the server record and configuration readers (20 s each)"
scripts/fuzz.sh 20 || status=1

echo "== Windows tests (under Wine)"
scripts/wine-ctest.sh build/windows || status=1

exit $status
