#!/usr/bin/env bash
# installer_test.sh BUILD_DIR VERSION: the Windows packages, made by CPack
# from the build, and the installer run silently under wine (WINEPREFIX):
#   - the ZIP holds bin/quavers.exe, bin/quavers.scr, quavers.ico, README.md, docs/
#     and LICENSE;
#   - the installer (/S) puts quavers.exe in the folder given with /D, the
#     program there answers --version, a Start-menu entry points at it,
#     the system's list of programs names it with its version, the screen
#     saver is in the system folder (where the display settings look) and
#     answers there, and the uninstaller (/S) takes it all away again.
set -euo pipefail
build=$1
version=$2
: "${WINEPREFIX:?the wine prefix of the test run}"
export WINEDEBUG=-all
for tool in cpack makensis wine wineserver python3; do
  command -v "$tool" >/dev/null || { echo "installer test: $tool is missing (scripts/deps/windows.txt)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -rf "$WINEPREFIX/drive_c/quavers-test"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G "ZIP;NSIS" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$work/cpack.log")"
name=quavers-$version-win64
[ -f "$work/$name.zip" ] || fail "no $name.zip: $(ls "$work")"
[ -f "$work/$name.exe" ] || fail "no $name.exe: $(ls "$work")"

python3 - "$work/$name.zip" "$name" <<'EOF' || fail "the ZIP's contents"
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {f"{sys.argv[2]}/{f}" for f in ("bin/quavers.exe", "bin/quavers.scr", "quavers.ico", "README.md", "LICENSE",
                                       "docs/hosts.md", "docs/quavers.gif")}
missing = want - names
if missing:
    print("missing from the ZIP:", sorted(missing), "has:", sorted(names))
    sys.exit(1)
EOF

# The installer, silently, to C:\quavers-test.
target="$WINEPREFIX/drive_c/quavers-test"
rm -rf "$target"
wine "$work/$name.exe" /S '/D=C:\quavers-test' || fail "the installer failed"
wineserver -w
[ -f "$target/bin/quavers.exe" ] || fail "no bin\\quavers.exe in C:\\quavers-test: $(cd "$target" 2>/dev/null && find . | head -n 20)"
[ -f "$target/Uninstall.exe" ] || fail "no uninstaller"
answer=$(wine "$target/bin/quavers.exe" --version)
[ "$answer" = "quavers $version"$'\r' ] || fail "the installed program answers '$answer'"

# The screen saver where Windows looks for them, the installed one, and
# working (a bad argument: its one line, exit 2).
saver="$WINEPREFIX/drive_c/windows/system32/quavers.scr"
[ -f "$target/bin/quavers.scr" ] || fail "no bin\\quavers.scr in C:\\quavers-test"
[ -f "$saver" ] || fail "no quavers.scr in the system folder (C:\\windows\\system32)"
cmp -s "$saver" "$target/bin/quavers.scr" || fail "the system folder's quavers.scr is not the one installed"
code=0
answer=$(env -u DISPLAY wine "$saver" /x) || code=$?
[ "$code" = 2 ] || fail "the system folder's quavers.scr /x: exit $code, expected 2"
case "$answer" in "quavers: unknown argument '/x'"*) ;; *) fail "the system folder's quavers.scr /x says '$answer'" ;; esac

# The Start-menu entry (the all-users or the user's menu) points at it.
link=$(find "$WINEPREFIX/drive_c" -ipath '*start menu*' -iname 'quavers.lnk' | head -n 1)
[ -n "$link" ] || fail "no Start-menu entry quavers.lnk"
python3 - "$link" <<'EOF' || fail "the Start-menu entry $link does not point at C:\\quavers-test\\bin\\quavers.exe"
import sys
data = open(sys.argv[1], "rb").read().lower()
path = "c:\\quavers-test\\bin\\quavers.exe"
sys.exit(0 if path.encode("ascii") in data or path.encode("utf-16-le") in data else 1)
EOF

# The system's list of programs.
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\quavers'
wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "DisplayVersion.*$version" ||
  fail "no DisplayVersion $version under $key"

# The uninstaller takes it away (it copies itself away and runs from there).
wine "$target/Uninstall.exe" /S
wineserver -w
for _ in $(seq 100); do
  [ -f "$target/bin/quavers.exe" ] || break
  sleep 0.1
done
[ ! -f "$target/bin/quavers.exe" ] || fail "the uninstaller left bin\\quavers.exe"
[ ! -f "$link" ] || fail "the uninstaller left the Start-menu entry"
[ ! -f "$saver" ] || fail "the uninstaller left quavers.scr in the system folder"
echo "ok: $name.zip and $name.exe; installed, started, found in the Start menu, the screen saver in the system folder, uninstalled"
