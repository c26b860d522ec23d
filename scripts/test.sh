#!/usr/bin/env bash
# Sets up everything, then runs every test suite of the project; exits non-zero if any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

status=0
echo "== Linux tests (unit, process, end-to-end)"
ctest --preset dev || status=1

echo "== Linux unit and process tests again, clang build under ASan and UBSan"
ctest --preset sanitize || status=1

echo "== Threaded tests again (executor, host protocol, download, launch, process, depot move), clang build under TSan, each up to 10 times"
tsan=(ctest --preset tsan)
# clang 14's TSan dies with "unexpected memory mapping" on kernels that randomise mmap with more
# bits (e.g. vm.mmap_rnd_bits=32): there, the step runs without address randomisation.
probe=$(build/tsan/tests/corvane_tests --gtest_list_tests 2>&1 || true)
if [[ "$probe" == *"unexpected memory mapping"* ]]; then
  tsan=(setarch "$(uname -m)" -R "${tsan[@]}")
fi
"${tsan[@]}" || status=1

echo "== Page tests (Vitest)"
(cd ui && npm test) || status=1

echo "== Fuzzing the server record and configuration readers (20 s each)"
scripts/fuzz.sh 20 || status=1

echo "== Windows tests (under Wine)"
scripts/wine-ctest.sh build/windows || status=1

echo "== Packages (.deb and Windows zip: build, lintian, validators, the installed program's window)"
{ scripts/package.sh && scripts/check-packages.sh; } || status=1

exit $status
