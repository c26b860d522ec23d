#!/usr/bin/env bash
# A Windows program's import table and security flags, read with mingw-w64's objdump:
#   check_windows_imports.sh PROGRAM [ALLOW-LIST]   (default: packaging/allowed-imports.txt)
# Fails (exit 1) on any imported DLL that is not on the allow-list, on a program whose headers
# do not ask for ASLR over the whole 64-bit address space (DYNAMIC_BASE, HIGH_ENTROPY_VA, and
# relocations kept) or for non-executable data (NX_COMPAT).
set -euo pipefail
if (($# < 1 || $# > 2)); then
  echo "usage: check_windows_imports.sh PROGRAM [ALLOW-LIST]" >&2
  exit 2
fi
program=$1
allow_list=${2:-$(dirname "$0")/allowed-imports.txt}
headers=$(x86_64-w64-mingw32-objdump -p "$program")
failed=0

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' |
  sort -u)
allowed=$(grep -v '^[[:space:]]*\(#\|$\)' "$allow_list" | tr '[:upper:]' '[:lower:]' | sort -u)
echo "imports:" $imports
outside=$(comm -23 <(echo "$imports") <(echo "$allowed"))
if [[ -n "$outside" ]]; then
  echo "not on $allow_list:" $outside
  failed=1
fi

# IMAGE_DLLCHARACTERISTICS_*: HIGH_ENTROPY_VA 0x20, DYNAMIC_BASE 0x40, NX_COMPAT 0x100.
flags=$(awk '$1 == "DllCharacteristics" { print $2 }' <<<"$headers")
echo "DllCharacteristics: 0x$flags"
for bit in HIGH_ENTROPY_VA:0x20 DYNAMIC_BASE:0x40 NX_COMPAT:0x100; do
  if ((!(0x${flags:-0} & ${bit#*:}))); then
    echo "${bit%%:*} is not set"
    failed=1
  fi
done
# Without its relocations a program cannot be moved, whatever DYNAMIC_BASE says.
if grep -q '^[[:space:]]*relocations stripped' <<<"$headers"; then
  echo "relocations are stripped"
  failed=1
fi
exit $failed
