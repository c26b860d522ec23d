#!/bin/sh
# Downloads the official OpenWF Bootstrapper installer and starts it with Wine.
#
#   sh openwf-bootstrapper.sh ORIGIN
#
# Run from the game folder: the installer is saved there as "Bootstrapper Setup.exe".
# ORIGIN is the scheme, host and port of the OpenWF site (e.g. https://openwf.io). Every
# outside value arrives as an argument and is only ever expanded inside double quotes.
set -eu

if [ "$#" -ne 1 ] || [ -z "$1" ]; then
  echo "usage : sh openwf-bootstrapper.sh ORIGINE" >&2
  exit 2
fi
origin=$1
url="$origin/supplementals/Bootstrapper%20Setup.exe"
installer="Bootstrapper Setup.exe"
partial="Bootstrapper Setup.exe.part"

# An https origin never falls back to plain http, not even through a redirect; the plain
# http origin only exists for local test builds.
case "$origin" in
  https://*) protocols="=https" ;;
  http://*) protocols="=http,https" ;;
  *)
    echo "Adresse non prise en charge : $origin" >&2
    exit 2
    ;;
esac

for tool in curl wine od; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "Programme introuvable : $tool — installe-le puis relance." >&2
    exit 127
  fi
done

echo "Téléchargement de l'installeur officiel : $url"
rm -f -- "$partial"
# Certificates are always checked (no -k); -f turns an HTTP error status into a failure.
if ! curl --fail --location --silent --show-error \
  --proto "$protocols" --proto-redir "$protocols" --max-redirs 10 \
  --output "$partial" -- "$url"; then
  rm -f -- "$partial"
  echo "Échec du téléchargement." >&2
  exit 1
fi

# A Windows program starts with "MZ" and holds "PE\0\0" at the offset stored at 0x3C.
is_windows_program() {
  [ "$(od -An -tx1 -N2 -- "$1" | tr -d ' \n')" = "4d5a" ] || return 1
  # shellcheck disable=SC2046 # the four byte values are meant to split into $2..$5
  set -- "$1" $(od -An -tu1 -j60 -N4 -- "$1")
  [ "$#" -eq 5 ] || return 1
  offset=$(($2 + $3 * 256 + $4 * 65536 + $5 * 16777216))
  [ "$(od -An -tx1 -j"$offset" -N4 -- "$1" 2>/dev/null | tr -d ' \n')" = "50450000" ]
}

if ! is_windows_program "$partial"; then
  rm -f -- "$partial"
  echo "Le fichier téléchargé n'est pas un programme Windows valide." >&2
  exit 1
fi
mv -f -- "$partial" "$installer"
echo "Installeur enregistré : $(pwd)/$installer"

echo "Lancement de l'installeur avec Wine..."
if wine "./$installer"; then status=0; else status=$?; fi
echo "L'installeur s'est terminé."
exit "$status"
