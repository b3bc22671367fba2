#!/usr/bin/env bash
# The Debian package of the build passes lintian without an error or a
# warning: CPack makes it from the build's install rules in a folder of
# the test's own; lintian's notes (I:) are shown but do not fail the test.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
for tool in lintian cpack dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (bash scripts/install-deps.sh tests package)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; echo "cpack -G DEB failed" >&2; exit 1; }
debs=("$work"/quavers_*.deb)
[ -f "${debs[0]}" ] || { cat "$work/cpack.log" >&2; echo "cpack made no .deb" >&2; exit 1; }
# --fail-on error,warning: exit nonzero on any error or warning
lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[0]}" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
if [ "${status:-0}" -ne 0 ] || grep -q '^[EW]: ' "$work/lintian.log"; then
  echo "lintian reports errors or warnings on $(basename "${debs[0]}")" >&2
  exit 1
fi
echo "lintian: no errors or warnings on $(basename "${debs[0]}")"
