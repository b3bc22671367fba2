#!/usr/bin/env python3
"""terminal-show-check.py EXPECTED COMMAND...: runs COMMAND on a
pseudo-terminal of 160 x 50 cells, waits (up to an hour: it may install and
build first) until the show is drawn in half blocks on the alternate
screen, holds Esc until the show leaves it, and checks the exit code (0)
and the farewell lines as the terminal shows them against EXPECTED (lines
separated by CR LF). Used by check-fresh-debian.sh."""
import os, pty, re, select, signal, sys, time
expected, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(argv[0], argv)
import fcntl, struct, termios
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 0, 0))
out = bytearray()
def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            out.extend(chunk)
    return True
# installing and building take minutes; the show is up once the alternate
# screen is on and half blocks are drawn
deadline = time.time() + 3600
while b"\x1b[?1049h" not in out or out.count("\u2580".encode()) < 200:
    if time.time() > deadline or not pump(1.0):
        sys.stderr.write(out[-3000:].decode("utf-8", "replace") + "\nthe show never appeared in the terminal\n")
        sys.exit(1)
print("the show is drawn in the terminal (%d bytes so far)" % len(out))
pump(2.0)
shown = len(out)
# Esc held: Esc bytes as a key's repeat sends them, until the show leaves
# the alternate screen
for _ in range(200):
    if b"\x1b[?1049l" in out[shown:]:
        break
    os.write(fd, b"\x1b")
    pump(0.05)
pump(3.0)
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
tail = bytes(out[shown:])
after = tail.split(b"\x1b[?1049l", 1)[1] if b"\x1b[?1049l" in tail else b""

def screen_lines(data):
    """What a terminal shows of data written from a fresh line: text,
    CR, LF, cursor moves and line erases; colours are dropped."""
    rows, row, col = [[]], 0, 0
    for m in re.finditer(rb"\x1b\[([0-9;?]*)([A-Za-z])|\x1b.|([^\x1b])", data, re.S):
        if m.group(3) is not None:
            ch = m.group(3)
            if ch == b"\r": col = 0
            elif ch == b"\n":
                row += 1
                while len(rows) <= row: rows.append([])
            elif ch >= b" ":
                line = rows[row]
                while len(line) <= col: line.append(" ")
                line[col] = ch.decode("latin-1"); col += 1
            continue
        if m.group(2) is None: continue
        args, cmd = m.group(1).decode(), m.group(2).decode()
        n = int(args) if args.isdigit() else 1
        if cmd == "A": row = max(0, row - n)
        elif cmd == "B":
            row += n
            while len(rows) <= row: rows.append([])
        elif cmd == "C": col += n
        elif cmd == "D": col = max(0, col - n)
        elif cmd == "G": col = n - 1
        elif cmd == "K": del rows[row][col:]
    return ["".join(r).rstrip() for r in rows]

lines = screen_lines(after)
while lines and not lines[0]: lines.pop(0)
while lines and not lines[-1]: lines.pop()
want = [l.rstrip("\r") for l in expected.split("\n")][:3]
if code != 0:
    sys.stderr.write("exit code %d\n" % code); sys.exit(1)
if lines != want:
    sys.stderr.write("farewell on the screen:\n%r\nexpected:\n%r\n" % (lines, want)); sys.exit(1)
print("held Esc ended the show with exit code 0 and the exact farewell")
