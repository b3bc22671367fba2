#!/usr/bin/env bash
# Makes the Debian package from a clone: installs what building it needs
# (the lists base, window and package in scripts/deps/), configures the
# release preset, builds everything the package holds (the programs, the
# icons, the compressed manual pages and changelog), runs cpack -G DEB and
# names the file it made.
#
#   bash scripts/package.sh        # build/release/quavers_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh base window package
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
log=$(cd build/release && cpack -G DEB) || { echo "$log" >&2; echo "package.sh: cpack -G DEB failed" >&2; exit 1; }
# CPack: - package: /path/quavers_1.0.0_amd64.deb generated.
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$log")
[ -n "$deb" ] && [ -f "$deb" ] || { echo "$log" >&2; echo "package.sh: cpack named no .deb" >&2; exit 1; }
echo "$deb"
echo "install it with: sudo apt-get install $deb"
