# Helpers for running DOS programs in DOSBox unattended; sourced by the test
# and run scripts. A session folder holds the programs, RUN.BAT and the
# DOSBox configuration; it is drive C: inside DOSBox. RUN.BAT records each
# exit code in a file (DOSBox's own exit status says nothing about the
# program) and writes DONE.TXT last, so a missing DONE.TXT is a crash or a
# hang.

# session_config DIR CYCLES: writes DIR/dosbox.conf for a 386 with an S3
# VGA (its screenshots are exact 320 x 200 indexed captures), fixed speed,
# no sound, no expanded or extended memory, that runs DIR/RUN.BAT and quits.
session_config() {
  local dir=$1 cycles=$2
  mkdir -p "$dir/capture"
  cat >"$dir/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
usescancodes=false
waitonerror=false
autolock=false

[dosbox]
machine=svga_s3
captures=$dir/capture
memsize=16

[render]
frameskip=0
aspect=false
scaler=none

[cpu]
core=normal
cputype=386
cycles=$cycles

[mixer]
nosound=true

[midi]
mpu401=none
mididevice=none

[sblaster]
sbtype=none

[gus]
gus=false

[speaker]
pcspeaker=false
tandy=off
disney=false

[joystick]
joysticktype=none

[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled

[dos]
xms=false
ems=false
umb=false

[autoexec]
mount c "$dir"
c:
call RUN.BAT
exit
EOF
}

# batch_line DIR TEXT: appends one line with DOS line ending to DIR/RUN.BAT.
batch_line() {
  printf '%s\r\n' "$2" >>"$1/RUN.BAT"
}

# batch_run DIR COMMAND CODEFILE: runs COMMAND and writes its exit code
# (0..255) to CODEFILE. IF ERRORLEVEL n is true for every n up to the code,
# so the last SET that runs holds it.
batch_run() {
  local dir=$1 command=$2 codefile=$3 n
  batch_line "$dir" "$command"
  batch_line "$dir" "SET RC="
  for n in $(seq 0 255); do batch_line "$dir" "IF ERRORLEVEL $n SET RC=$n"; done
  batch_line "$dir" "ECHO %RC%>$codefile"
}

# read_code FILE: the exit code a batch_run wrote, or "missing".
read_code() {
  if [ -f "$1" ]; then tr -d '\r\n ' <"$1"; else echo missing; fi
}

# start_xvfb: starts a private X server on a free display; sets XVFB_PID and
# DISPLAY. -noreset keeps the server usable across client restarts.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
  XVFB_PID=$!
  local tries=0
  while [ ! -s "$fdfile" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start" >&2
      rm -f "$fdfile"
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(tr -d '\n' <"$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# wait_for_file FILE SECONDS: 0 once FILE exists, 1 after SECONDS.
wait_for_file() {
  local file=$1 tenths=$(($2 * 10))
  while [ ! -e "$file" ]; do
    tenths=$((tenths - 1))
    [ $tenths -gt 0 ] || return 1
    sleep 0.1
  done
}
