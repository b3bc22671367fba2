#!/usr/bin/env bash
# Installs the Debian packages that the named groups need (all groups when
# none is named): each group is a list in scripts/deps/<group>.txt, one
# package a line ("PACKAGE command=NAME": not needed where NAME runs). Installs only what is missing; fails loudly when a package
# cannot be had.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
  for f in "$here"/deps/*.txt; do groups+=("$(basename "$f" .txt)"); done
fi
wanted=()
for g in "${groups[@]}"; do
  list="$here/deps/$g.txt"
  [ -f "$list" ] || { echo "install-deps: no package list $list" >&2; exit 1; }
  while read -r pkg provides _; do
    case "$pkg" in ''|'#'*) continue ;; esac
    # "PACKAGE command=NAME": a machine that already has the command from
    # elsewhere (npm inside another build of Node.js, which conflicts with
    # Debian's npm package) needs nothing more
    if [[ "${provides:-}" == command=* ]] && command -v "${provides#command=}" >/dev/null; then
      continue
    fi
    wanted+=("$pkg")
  done < "$list"
done
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "install-deps: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
for pkg in "${missing[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || { echo "install-deps: $pkg did not install" >&2; exit 1; }
done
