#!/usr/bin/env bash
# The built QUAVERS.COM is the show's, byte for byte: its SHA-256 is the
# one recorded beside this script. A change that means to change the
# program records the new digest in the same commit:
#   (cd BUILD/platform/dos && sha256sum QUAVERS.COM) > platform/dos/tests/QUAVERS.COM.sha256
#
#   com_digest_test.sh QUAVERS.COM QUAVERS.COM.sha256
set -uo pipefail
com=$1 recorded=$2
expected=$(awk '{ print $1 }' "$recorded")
actual=$(sha256sum "$com" | awk '{ print $1 }')
if [ "$actual" != "$expected" ]; then
  echo "FAIL: $com ($(stat -c %s "$com") bytes) has SHA-256 $actual, not the recorded $expected ($recorded)"
  exit 1
fi
echo "PASS: $com is the recorded program ($(stat -c %s "$com") bytes)"
