# A minimal Debian 12 root made with debootstrap, with this checkout's HEAD
# cloned into it: sourced by check-fresh-debian.sh and arm64-package.sh,
# which define failed MESSAGE (says what failed and exits).

# debian_mirror: prints the mirror this machine uses for bookworm (deb822
# or one-line sources).
debian_mirror() {
  local mirror
  mirror=$(sed -n 's/^URIs:[[:space:]]*\(\S*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
           grep -v security | head -n1 || true)
  if [ -z "$mirror" ]; then
    mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(\S*\)[[:space:]]\+bookworm[[:space:]].*/\2/p' \
             /etc/apt/sources.list 2>/dev/null | head -n1 || true)
  fi
  [ -n "$mirror" ] || failed "finding the Debian mirror in /etc/apt/sources*"
  echo "$mirror"
}

debian_root_mounted=()
# debian_root_unmount: undoes debian_root_make's mounts, newest first (for
# the caller's exit trap).
debian_root_unmount() {
  local i
  for ((i = ${#debian_root_mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${debian_root_mounted[i]}" 2>/dev/null || true
  done
  debian_root_mounted=()
}

# debian_root_make ROOT MIRROR [debootstrap option...]: debootstrap
# --variant=minbase bookworm into ROOT (its log beside it, kept only when
# it fails), the stock sources (the release and its updates), this
# machine's resolv.conf, and /proc, /sys and /dev bound inside.
debian_root_make() {
  local root=$1 mirror=$2 fs
  shift 2
  debootstrap --variant=minbase "$@" bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; failed "debootstrap (its log: $root.debootstrap.log)"; }
  rm -f "$root.debootstrap.log"
  cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
SOURCES
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  for fs in proc sys dev dev/pts dev/shm; do
    mkdir -p "$root/$fs"
    mount --bind "/$fs" "$root/$fs"
    debian_root_mounted+=("$root/$fs")
  done
}

# debian_root_clone ROOT CHECKOUT: CHECKOUT's HEAD cloned to /root/quavers
# in ROOT (a clone has only what is committed, as a user's clone would),
# with git from Debian's packages.
debian_root_clone() {
  local root=$1 checkout=$2
  git -C "$checkout" bundle create "$root/quavers.bundle" HEAD >/dev/null 2>&1 || failed "bundling the checkout"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -c \
    'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null &&
     git -c advice.detachedHead=false clone -q /quavers.bundle /root/quavers' ||
    failed "cloning into the root (git from Debian's packages)"
}
