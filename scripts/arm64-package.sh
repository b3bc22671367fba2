#!/usr/bin/env bash
# The Debian package for arm64, built natively inside an arm64 Debian 12
# root that runs under qemu-user-static (binfmt_misc), then installed and
# started there:
#   1. makes the root (debootstrap --arch=arm64 --variant=minbase bookworm,
#      from the mirror in this machine's apt sources) and clones this
#      checkout's HEAD into it;
#   2. installs what building the show and the package needs there
#      (scripts/install-deps.sh base window package), builds the release
#      preset and makes the .deb (cpack -G DEB);
#   3. installs it with apt-get, runs `quavers --version` and
#      `quavers-render --realtime 1 --raw`, and compares the frames with
#      the ones this machine's own release build writes: byte for byte.
# Prints each step's time and the package's Depends, and leaves the .deb in
# build/arm64-package/. Needs root; downloads a few hundred MB and runs
# the compiler under emulation, so it takes long (most of an hour or more).
# Not part of the test command.
#
#   scripts/arm64-package.sh [--root DIR] [--keep]
#     --root DIR   where to make the root (default /var/tmp/quavers-arm64)
#     --keep       leave the root in place afterwards
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=/var/tmp/quavers-arm64
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "arm64-package: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "arm64-package: needs root (debootstrap, binfmt_misc, chroot)" >&2; exit 1; }

started=$SECONDS
step_started=$SECONDS
step() {
  [ $SECONDS -gt "$step_started" ] && echo "   ($((SECONDS - step_started)) s)"
  step_started=$SECONDS
  echo; echo "== arm64-package: $*"
}
failed() { echo "arm64-package: FAILED at step: $*" >&2; exit 1; }

# shellcheck source=scripts/debian-root.sh
source "$here/scripts/debian-root.sh"
mirror=$(debian_mirror)

# The root made here is ours to remove; a folder that was there before is
# not touched.
[ ! -e "$root" ] || failed "$root exists already (remove it, or name another with --root)"

cleanup() {
  debian_root_unmount
  if [ -z "$keep" ] && [ -f "$root/.quavers-arm64-root" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

step "qemu-user-static, binfmt_misc and debootstrap on this machine"
need=()
for pkg in qemu-user-static binfmt-support debootstrap; do
  [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" = "install ok installed" ] || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    failed "installing ${need[*]}"
fi
if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
  mount -t binfmt_misc none /proc/sys/fs/binfmt_misc || failed "mounting binfmt_misc"
fi
[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || update-binfmts --enable qemu-aarch64 ||
  failed "registering qemu-aarch64-static with binfmt_misc"
grep -q '^enabled' /proc/sys/fs/binfmt_misc/qemu-aarch64 || failed "qemu-aarch64 is registered but disabled"

step "1. a minimal arm64 Debian 12 root in $root from $mirror"
mkdir -p "$root"
touch "$root/.quavers-arm64-root"
debian_root_make "$root" "$mirror" --arch=arm64
[ "$(chroot "$root" dpkg --print-architecture)" = arm64 ] || failed "1. the root is not arm64"

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/usr/games \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c "$1"
}

debian_root_clone "$root" "$here"

step "2. building the release preset and the .deb natively on arm64 (under emulation)"
in_root 'cd /root/quavers && bash scripts/install-deps.sh base window package' || failed "2. the build's packages"
in_root 'cd /root/quavers && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null' ||
  failed "2. building the release preset"
in_root 'cd /root/quavers/build/release && cpack -G DEB >/dev/null' || failed "2. cpack -G DEB"
deb=$(cd "$root/root/quavers/build/release" && ls quavers_*_arm64.deb)
[ -n "$deb" ] || failed "2. no quavers_*_arm64.deb"

step "3. installing $deb there and starting it"
in_root "apt-get install -y -qq /root/quavers/build/release/$deb >/dev/null" || failed "3. apt-get install ./$deb"
in_root 'quavers --version && quavers-render --version' || failed "3. the installed programs' --version"
in_root 'quavers-render --realtime 1 --raw /tmp/frames.raw --quiet >/tmp/farewell.txt' ||
  failed "3. quavers-render --realtime 1 --raw"

step "the same frames from this machine's release build"
if [ ! -x "$here/build/release/tools/quavers-render" ]; then
  (cd "$here" && cmake --preset release >/dev/null && cmake --build --preset release --target quavers-render >/dev/null) ||
    failed "building this machine's quavers-render"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"; cleanup' EXIT
"$here/build/release/tools/quavers-render" --realtime 1 --raw "$work/frames.raw" --quiet >"$work/farewell.txt" ||
  failed "this machine's quavers-render"
cmp "$root/tmp/frames.raw" "$work/frames.raw" || failed "3. arm64's frames differ from $(uname -m)'s"
cmp "$root/tmp/farewell.txt" "$work/farewell.txt" || failed "3. arm64's farewell differs from $(uname -m)'s"
echo "the same $(stat -c %s "$work/frames.raw") bytes of frames and the same farewell as $(uname -m)"

mkdir -p "$here/build/arm64-package"
cp "$root/root/quavers/build/release/$deb" "$here/build/arm64-package/$deb.part"
mv "$here/build/arm64-package/$deb.part" "$here/build/arm64-package/$deb"
step "done"
echo "package: build/arm64-package/$deb"
echo "Depends: $(dpkg-deb -f "$here/build/arm64-package/$deb" Depends)"
echo "total: $((SECONDS - started)) s"
