#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang++ (outside the CMake build) and runs each
# for the given number of seconds: scripts/fuzz.sh [SECONDS]. Findings are left in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
out=build/fuzz
mkdir -p "$out"

sources=(src/server_info.cpp src/client_config.cpp src/json_read.cpp src/utf8.cpp src/steam_locate.cpp
         src/platform/path_posix.cpp src/platform/files_posix.cpp src/platform/error_text_posix.cpp
         src/platform/tree_posix.cpp src/platform/steam_home_posix.cpp)
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc)
libs=(-lpcre2-8)  # the library-file scan is checked against PCRE2

status=0
for target in server_info client_config library_scan; do
  echo "== fuzz $target (${seconds}s)"
  inputs=("tests/fuzz/${target}_fuzz.cpp" "${sources[@]}" src/*.hpp src/platform/*.hpp)
  stale=0
  for f in "${inputs[@]}"; do [[ "$f" -nt "$out/$target" ]] && stale=1; done
  if [[ ! -x "$out/$target" || $stale == 1 ]] &&
     ! clang++ "${flags[@]}" "tests/fuzz/${target}_fuzz.cpp" "${sources[@]}" "${libs[@]}" -o "$out/$target"; then
    status=1
    continue
  fi
  corpus="$out/$target-corpus"
  mkdir -p "$corpus"
  cp -n tests/fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true
  # The fuzzer's running commentary goes to a log; only a finding is shown in full.
  if (cd "$out" && "./$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 "$target-corpus") >"$out/$target.log" 2>&1; then
    grep -E '^Done ' "$out/$target.log" || true
  else
    tail -n 60 "$out/$target.log"
    echo "fuzz $target found a fault; the input is in $out (crash-*, timeout-*, oom-*)"
    status=1
  fi
done
exit $status
