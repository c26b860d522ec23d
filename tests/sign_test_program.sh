#!/bin/sh
# Signs a test program for the signature tests under Wine, with a throwaway certificate made
# here and thrown away after:
#   sign_test_program.sh PROGRAM OUT_DIR
# writes OUT_DIR/signed.exe (Authenticode, self-signed certificate "Corvane essai") and
# OUT_DIR/altered.exe, the same with one byte of its DOS stub changed after signing: a byte the
# signature's digest covers and that never runs.
set -eu
program=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Corvane essai" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
head -c 18 /dev/urandom | base64 >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.pfx" \
  -passout "file:$work/password"
osslsigncode sign -pkcs12 "$work/cert.pfx" -readpass "$work/password" -in "$program" \
  -out "$work/signed.exe" >/dev/null
osslsigncode verify -CAfile "$work/cert.pem" "$work/signed.exe" >/dev/null

# "This program cannot be run in DOS mode." becomes "this program ...".
offset=$(grep -obUa 'This program cannot be run' "$work/signed.exe" | head -n 1 | cut -d: -f1)
[ -n "$offset" ] || { echo "sign_test_program.sh: no DOS stub text in $program" >&2; exit 1; }
cp "$work/signed.exe" "$work/altered.exe"
printf 't' | dd of="$work/altered.exe" bs=1 seek="$offset" conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$work/cert.pem" "$work/altered.exe" >/dev/null 2>&1; then
  echo "sign_test_program.sh: the altered copy still verifies" >&2
  exit 1
fi

mkdir -p "$out"
mv "$work/signed.exe" "$work/altered.exe" "$out/"
