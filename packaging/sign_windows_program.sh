#!/usr/bin/env bash
# Signs a Windows program with Authenticode (osslsigncode, SHA-256) with the certificate and key
# of a PKCS#12 file, time-stamped (RFC 3161) when a service is given, so that the signature stays
# valid after the certificate expires. The one way the project signs: the zip's packaging does it
# for scripts/package.sh, and scripts/check-packages.sh tests it with a throwaway certificate.
# usage: sign_windows_program.sh IN OUT PKCS12 PASSWORD_FILE [TIMESTAMP_URL]
set -euo pipefail
if (($# < 4 || $# > 5)); then
  echo "usage: sign_windows_program.sh IN OUT PKCS12 PASSWORD_FILE [TIMESTAMP_URL]" >&2
  exit 2
fi
in=$1 out=$2 pkcs12=$3 password_file=$4 timestamp=${5:-}

options=(-pkcs12 "$pkcs12" -readpass "$password_file" -h sha256)
[[ -n "$timestamp" ]] && options+=(-ts "$timestamp")
# osslsigncode refuses to overwrite a file.
rm -f "$out"
osslsigncode sign "${options[@]}" -in "$in" -out "$out" >/dev/null
