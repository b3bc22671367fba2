#!/usr/bin/env bash
# validate.sh VALIDATOR FILE: desktop-file-validate or appstreamcli on an
# installed data file; exit 77 (CTest: skipped) when the validator is not
# installed, so its absence shows in the test report.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 desktop|metainfo FILE" >&2; exit 2; }
case "$1" in
  desktop) tool=desktop-file-validate; args=("$2") ;;
  metainfo) tool=appstreamcli; args=(validate --no-net --pedantic "$2") ;;
  *) echo "validate.sh: unknown kind $1" >&2; exit 2 ;;
esac
command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh tests)"; exit 77; }
out=$("$tool" "${args[@]}" 2>&1) || { echo "$out"; exit 1; }
# desktop-file-validate exits 0 with hints and warnings; any line is a fault
if [ "$1" = desktop ] && [ -n "$out" ]; then echo "$out"; exit 1; fi
echo "$out"
