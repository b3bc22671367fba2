#!/usr/bin/env bash
# The install tree: `cmake --install BUILD --prefix TMP` lays out the
# programs (the show in games/, as Debian keeps games, and the window
# program it becomes for a display in libexec/quavers/), manual pages and
# changelog compressed as Debian ships them, desktop entry, metainfo, icons,
# documents and the machine-readable copyright, and the installed programs
# answer --version and --help; the screen-saver
# daemon's description file and the link where it looks for programs; the
# telnet serving units, their settings file (under the prefix's etc/, as
# the prefix is not /usr), the sysop's page and the ssh snippet.
#   install_tree_test.sh BUILD_DIR VERSION
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR VERSION" >&2; exit 2; }
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(
  games/quavers
  libexec/quavers/quavers-window
  bin/quavers-render
  share/man/man6/quavers.6.gz
  share/man/man1/quavers-render.1.gz
  share/applications/net.quentobrix.quavers.desktop
  share/metainfo/net.quentobrix.quavers.metainfo.xml
  share/pixmaps/quavers.png
  share/doc/quavers/README.md
  share/doc/quavers/LICENSE
  share/doc/quavers/copyright
  share/doc/quavers/changelog.gz
  share/lintian/overrides/quavers
  share/xscreensaver/config/quavers.xml
  lib/systemd/system/quavers-telnet.socket
  lib/systemd/system/quavers-telnet@.service
  etc/default/quavers
  share/doc/quavers/examples/sshd_config.quavers
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/quavers.png")
done
# The pages and pictures the README links, as they stand in the source.
source_docs=$(cd "$(dirname "$0")/../../docs" && pwd)
while IFS= read -r f; do
  expected+=("share/doc/quavers/docs/$f")
done < <(cd "$source_docs" && find . -type f | sed 's|^\./||' | sort)
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || fail "missing or empty: $f"
done
# Nothing installed that is not listed.
declare -A listed
for f in "${expected[@]}"; do listed[$f]=1; done
while IFS= read -r f; do
  [ -n "${listed[$f]:-}" ] || fail "installed but not expected: $f"
done < <(cd "$prefix" && find . -type f | sed 's|^\./||')

for f in games/quavers libexec/quavers/quavers-window bin/quavers-render; do
  [ -x "$prefix/$f" ] || fail "not executable: $f"
done
# The daemon's programs folder: a relative link to the program (the tree
# works wherever it is unpacked), and nothing else there.
link=libexec/xscreensaver/quavers
if [ -L "$prefix/$link" ]; then
  [ "$(readlink "$prefix/$link")" = ../../games/quavers ] || fail "$link points at $(readlink "$prefix/$link")"
  [ "$(readlink -f "$prefix/$link")" = "$(readlink -f "$prefix/games/quavers")" ] || fail "$link does not reach games/quavers"
else
  fail "missing or not a link: $link"
fi
others=$(cd "$prefix" && find . -type l | sed 's|^\./||' | grep -vx "$link" || true)
[ -z "$others" ] || fail "links installed but not expected: $others"
# Every relative link of the installed README and pages reaches a file.
python3 - "$prefix/share/doc/quavers" <<'EOF2' || fail "links of the installed documents"
import os, re, sys
top, broken = sys.argv[1], []
for folder, _, names in os.walk(top):
    for name in names:
        if not name.endswith(".md"):
            continue
        path = os.path.join(folder, name)
        text = open(path, encoding="utf-8").read()
        for target in re.findall(r'\]\(([^)\s]+)\)|src="([^"]+)"', text):
            target = next(t for t in target if t).split("#")[0]
            if not target or re.match(r"[a-z]+:", target):
                continue
            if not os.path.exists(os.path.join(folder, target)):
                broken.append(f"{os.path.relpath(path, top)} -> {target}")
if broken:
    print("links to nothing:", *broken, sep="\n  ")
    sys.exit(1)
EOF2
# The description file names quavers and runs it as the daemon runs its
# own programs, with --root.
grep -q '<screensaver name="quavers"' "$prefix/share/xscreensaver/config/quavers.xml" ||
  fail "quavers.xml does not name quavers"
grep -q '<command arg="--root"/>' "$prefix/share/xscreensaver/config/quavers.xml" ||
  fail "quavers.xml does not pass --root"
# and its two text fields set the board
for option in --board-name --board-number; do
  grep -q "<string id=\"[a-z]*\" _label=\"[^\"]*\" arg=\"$option %\"/>" "$prefix/share/xscreensaver/config/quavers.xml" ||
    fail "quavers.xml has no text field for $option"
done
# Each icon is the size its folder says, with an alpha channel.
for size in 16 22 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h %[channels]' "$prefix/share/icons/hicolor/${size}x${size}/apps/quavers.png")
  case "$got" in "${size}x${size} srgba"*) ;; *) fail "icon ${size}x${size} is $got" ;; esac
done
# The manual pages render without warnings; they and the changelog are
# gzip's best (-9) with no name or time inside (-n), so every build makes
# the same bytes.
for page in share/man/man6/quavers.6.gz share/man/man1/quavers-render.1.gz; do
  warnings=$(gzip -dc "$prefix/$page" | groff -mandoc -Tutf8 -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "$page: $warnings"
  # the header and the footer are the project's own, not BSD's
  header=$(gzip -dc "$prefix/$page" | groff -mandoc -Tutf8 -P-cbou 2>/dev/null | sed -n '1p;$p')
  [[ "$header" == *"Quavers Manual"* && "$header" != *BSD* ]] || fail "$page: header and footer read: $header"
done
for f in share/man/man6/quavers.6.gz share/man/man1/quavers-render.1.gz share/doc/quavers/changelog.gz; do
  again=$(gzip -dc "$prefix/$f" | gzip -9n | cmp - "$prefix/$f" 2>&1) || fail "$f is not gzip -9n: $again"
done
# The changelog's newest entry and the metainfo's newest release are this
# version.
changelog=$(gzip -dc "$prefix/share/doc/quavers/changelog.gz" | head -n1)
[[ "$changelog" == "quavers ($version) "* ]] || fail "changelog starts '$changelog', not version $version"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/net.quentobrix.quavers.metainfo.xml" ||
  fail "the metainfo has no release $version"
# The copyright file is Debian's machine-readable form.
head -n1 "$prefix/share/doc/quavers/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright: not the machine-readable format"

# The settings file names both of the board's variables, commented out
# (the program's own defaults stand until the sysop says otherwise), and
# the service reads it, optionally; the socket is not enabled by anything
# installed (no link in a .wants folder).
for name in QUAVERS_BOARD_NAME QUAVERS_BOARD_NUMBER; do
  grep -q "^#$name=" "$prefix/etc/default/quavers" || fail "etc/default/quavers: no commented example of $name"
  ! grep -q "^$name=" "$prefix/etc/default/quavers" || fail "etc/default/quavers sets $name"
done
grep -qx 'EnvironmentFile=-/etc/default/quavers' "$prefix/lib/systemd/system/quavers-telnet@.service" ||
  fail "the service does not read /etc/default/quavers"
[ -z "$(cd "$prefix" && find . -path '*.wants*')" ] || fail "a unit is enabled by the install"

# The command lines: arguments, exit status, first line and where it goes.
check() {  # program expected_status stream first_line args...
  local program=$1 status=$2 stream=$3 first=$4
  shift 4
  local out err got
  out=$(mktemp) err=$(mktemp)
  set +e
  local dir=bin
  [ "$program" != quavers ] || dir=games
  timeout 10 "$prefix/$dir/$program" "$@" >"$out" 2>"$err" </dev/null
  got=$?
  set -e
  [ "$got" = "$status" ] || fail "$program $*: exit $got, expected $status"
  local line
  line=$(head -n1 "$( [ "$stream" = out ] && echo "$out" || echo "$err")")
  [ "$line" = "$first" ] || fail "$program $*: first line on std$stream is '$line', expected '$first'"
  if [ "$stream" = out ]; then [ ! -s "$err" ] || fail "$program $*: wrote to stderr: $(head -c 200 "$err")"; fi
  rm -f "$out" "$err"
}
check quavers 0 out "Usage: quavers [--window | --terminal] [--fullscreen] [--scale N | --size WxH]" --help
check quavers 0 out "quavers $version" --version
check quavers 2 err "quavers: unrecognized option '--bogus'" --bogus
check quavers 2 err "quavers: extra operand 'extra'" --fullscreen extra
check quavers 2 err "quavers: extra operand ''" ""
check quavers 2 err "quavers: invalid terminal picture 'png' (auto, kitty, sixel, iterm2 or blocks)" --terminal-picture=png
check quavers 2 err "quavers: extra operand 'extra'" --terminal-picture=kitty extra
check quavers 2 err "quavers: option '--window-id' requires an argument" --window-id
check quavers 2 err "quavers: --window-id: 'x' is not a window id" --window-id x
# A run that needs a display becomes the installed window program: it is
# the one that tries the display (one that names no server refuses).
got=$(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:999 timeout 10 "$prefix/games/quavers" --window 2>&1 \
  </dev/null | tail -n1 || true)
[ "$got" = "quavers: --window: the display refused a window" ] ||
  fail "quavers --window with no X server said '$got', not the window program's refusal"
check quavers-render 0 out "quavers-render $version" --version
check quavers-render 2 err "quavers-render: unrecognized option '--bogus'" --bogus

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "install tree: ${#expected[@]} files, command lines as expected"
