#!/usr/bin/env bash
# The front door as a new user meets it, on a stock Debian 12: makes a
# minimal root (debootstrap --variant=minbase bookworm, from the mirror in
# this machine's apt sources), clones this checkout's HEAD into it, then
#   1. runs the README's run command (bash scripts/run.sh) on a
#      pseudo-terminal with no display: the show must appear in the
#      terminal, a held Esc must end it with exit code 0, and the farewell
#      lines must be exact;
#   2. runs the README's test command (bash scripts/test.sh);
#   3. installs the .deb that `cpack -G DEB` makes there with
#      `apt-get install ./quavers_*.deb` and runs `quavers-render --version`;
#      the package depends on SDL2 (the window program's), and the
#      installed quavers hands a window to it (a dead DISPLAY: its refusal).
# Says which step failed. Needs root; downloads a few hundred MB (more for
# the test command's packages). Not part of the test command.
#
#   scripts/check-fresh-debian.sh [--root DIR] [--keep] [--skip-tests]
#     --root DIR     where to make the root (default /var/tmp/quavers-fresh-debian)
#     --keep         leave the root in place afterwards (it is made anew each run)
#     --skip-tests   steps 1 and 3 only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=/var/tmp/quavers-fresh-debian
keep=""
skip_tests=""
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --skip-tests) skip_tests=1; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-fresh-debian: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "check-fresh-debian: needs root (debootstrap, chroot)" >&2; exit 1; }

step() { echo; echo "== check-fresh-debian: $*"; }
failed() { echo "check-fresh-debian: FAILED at step: $*" >&2; exit 1; }

# shellcheck source=scripts/debian-root.sh
source "$here/scripts/debian-root.sh"
mirror=$(debian_mirror)

command -v debootstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq debootstrap >/dev/null; } ||
  failed "installing debootstrap"

cleanup() {
  debian_root_unmount
  if [ -z "$keep" ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

step "making a minimal Debian 12 root in $root from $mirror"
rm -rf --one-file-system "$root"
mkdir -p "$root"
debian_root_make "$root" "$mirror"

step "cloning the checkout's HEAD ($(git -C "$here" rev-parse --short HEAD))"
debian_root_clone "$root" "$here"

# A machine whose HTTPS goes through a proxy with its own certificate
# authority tells Node.js so with NODE_EXTRA_CA_CERTS; the root gets the
# same file, or npm could not reach its registry from there.
extra_ca=()
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  cp "$NODE_EXTRA_CA_CERTS" "$root/etc/quavers-check-extra-ca.crt"
  extra_ca=(NODE_EXTRA_CA_CERTS=/etc/quavers-check-extra-ca.crt)
fi

in_root() {  # runs a command in the root as a user's login would (games on the path), no display
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
    HOME=/root TERM=xterm-256color LANG=C.UTF-8 "${extra_ca[@]}" bash -c "cd /root/quavers && $1"
}

step "1. the run command on a pseudo-terminal with no display: bash scripts/run.sh"
expected=$(printf '%s\r\n\r\n%s\r\n' " Now you've seen the notes, get them at: QUENTOBRIX - 0531-748261" "Code: Pelwinke/QeLM")
python3 "$here/scripts/terminal-show-check.py" "$expected" chroot "$root" /usr/bin/env -i \
  PATH=/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 \
  bash -c "cd /root/quavers && bash scripts/run.sh" || failed "1. the run command (bash scripts/run.sh)"

if [ -z "$skip_tests" ]; then
  step "2. the test command: bash scripts/test.sh"
  log="$root.test.log"
  if ! in_root "bash scripts/test.sh" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    failed "2. the test command (bash scripts/test.sh); its whole output is in $log"
  fi
  grep -E "tests passed|== " "$log"
fi

step "3. the .deb: bash scripts/package.sh, apt-get install ./quavers_*.deb, --version, the window program"
in_root "bash scripts/package.sh >/dev/null &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build/release/quavers_*.deb >/dev/null &&
         command -v quavers-render && quavers-render --version && quavers --version &&
         dpkg-query -W -f='\${Depends}' quavers | grep -q libsdl2 &&
         [ \"\$(DISPLAY=:999 quavers --window 2>&1 </dev/null | tail -n1)\" = \
           'quavers: --window: the display refused a window' ]" ||
  failed "3. building and installing the .deb"

echo
echo "check-fresh-debian: every step passed"
