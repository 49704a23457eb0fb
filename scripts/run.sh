#!/usr/bin/env bash
# Installs what is needed, builds the three programs and every tool the README uses, and runs the
# appliance on this machine: the supervisor, which starts the media engine and the control
# program. Everything the programs write lands in a sandbox folder that stands for the device's
# root ("sandbox/" by default); shell commands that would change the host are only recorded there
# (sandbox/tmp/host-commands.log). `scripts/run.sh --help` lists the settings it reads.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# Every port the appliance uses: documented number, protocol, what it is for. Each moves with
# PEMO_PORT_<number>, and all at once with PEMO_PORT_BASE (a port's place in this table is its
# offset from the base, as in the programs' own table, platform/port_table.h); those the appliance
# listens on must be free before it starts.
port_table=(
  "1000 udp listen remote control of panelui (a PC's frames)"
  "2000 udp listen remote control of panelui (second port)"
  "8099 tcp listen tally server of panelui"
  "9998 tcp listen wardend: heartbeat of panelui"
  "9999 tcp listen wardend: heartbeat of mediacore"
  "10000 udp listen mediacore's command port"
  "1259 udp listen VISCA to PTZ cameras (panelui's own end)"
  "1001 udp send mediacore's copies of answers to remote peers (built; nothing sends them)"
  "1002 udp send mediacore's copies of answers to remote peers (built; nothing sends them)"
  "8554 tcp spare RTSP outputs (built; the appliance does not start them)"
  "1883 tcp send MQTT cloud broker (PEMO_CLOUD_BROKER)"
  "443 tcp send HTTPS cloud service (PEMO_CLOUD_HOST)"
  "80 tcp send HTTP time service of the date and time panel"
)
port_count=${#port_table[@]}
build=${BUILD_DIR:-build}
# The port now standing for each documented one, as the programs resolve it: filled by
# judge_port_settings.
declare -A port_now=()
port_of() { echo "${port_now[$1]:-$1}"; }
# The port settings (PEMO_PORT_BASE, PEMO_PORT_<n>) are judged by the programs' own rule: the
# build's port_settings takes or refuses exactly what they and the tools do, and resolves each
# port. A bad setting is named and nothing starts (exit status 2).
judge_port_settings() {
  local tool=$build/bin/port_settings lines documented actual
  if [ ! -x "$tool" ]; then
    echo "run.sh: $tool is missing: build first (or leave APPLIANCE_SKIP_BUILD unset)" >&2
    exit 1
  fi
  lines=$("$tool" --name run.sh) || exit 2
  while read -r documented actual; do
    port_now[$documented]=$actual
  done <<< "$lines"
}
# Installs what the build needs and configures it, once a run, then builds the targets named (all
# when none). `cmake --build` configures again by itself when a CMakeLists.txt changed: the
# explicit configure (seconds, even with nothing to do) runs only for a new build folder or one
# configured with other settings.
build_prepared=0
build_targets() {
  [ "${APPLIANCE_SKIP_BUILD:-0}" != 1 ] || return 0
  if [ "$build_prepared" = 0 ]; then
    scripts/install-deps.sh
    local cache=$build/CMakeCache.txt
    if ! { [ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ]; } ||
       ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$top" "$cache" 2>/dev/null ||
       ! grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" ||
       ! grep -qx 'APPLIANCE_TESTS:BOOL=OFF' "$cache"; then
      local generator=()
      [ -f "$cache" ] || generator=(-G Ninja)
      run_step cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPPLIANCE_TESTS=OFF
    fi
    build_prepared=1
  fi
  local targets=()
  [ "$#" -eq 0 ] || targets=(--target "$@")
  run_step cmake --build "$build" -j "$(nproc)" "${targets[@]}"
}
# A long step (the build) runs in a process group of its own and is waited for: a stop signal is
# taken at once, and the end of the run stops the whole step (the compilers too).
step_pid=
run_step() {
  local status=0
  setsid "$@" &
  step_pid=$!
  wait "$step_pid" || status=$?
  step_pid=
  return "$status"
}
stop_step() {
  [ -n "$step_pid" ] || return 0
  kill -TERM -- "-$step_pid" 2>/dev/null || true
  wait "$step_pid" 2>/dev/null || true
  step_pid=
}
# Until the run sets its own end (below), Ctrl-C or SIGTERM ends the script and the build with it.
trap stop_step EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The port of the README's nginx-rtmp: its own setting, else the base plus the table's length.
rtmp_port() {
  if [ -n "${RTMP_PORT:-}" ]; then
    echo "$RTMP_PORT"
  elif [ -n "${PEMO_PORT_BASE:-}" ]; then
    echo "$((PEMO_PORT_BASE + port_count))"
  else
    echo 1935
  fi
}
# The settings a tool in another terminal needs to reach this run: every port setting in effect.
tool_settings() {
  local settings
  settings=$(env | grep -E '^PEMO_PORT_[0-9]+=.' | sort -t_ -k3 -n | tr '\n' ' ')
  [ -n "${PEMO_PORT_BASE:-}" ] && settings="PEMO_PORT_BASE=$PEMO_PORT_BASE $settings"
  if [ -n "${RTMP_PORT:-}" ] || [ -n "${PEMO_PORT_BASE:-}" ]; then
    settings+="RTMP_PORT=$(rtmp_port)"
  fi
  echo "${settings% }"
}

usage() {
  cat <<USAGE
usage: scripts/run.sh [--help]

Builds the appliance (unless APPLIANCE_SKIP_BUILD=1) and runs it in a sandbox: wardend, which
starts mediacore and panelui, the simulated logic, the mixer peer and the panel devices. Ctrl-C
or SIGTERM to this script stops it; the engine first closes its recording and its push. Should
wardend itself die, it is started again and takes up the programs that run.

Settings it reads (environment):
  PEMO_DEVICE_ROOT       the folder that stands for the device's root (now: ${PEMO_DEVICE_ROOT:-$top/sandbox})
  BUILD_DIR              the build folder (now: ${BUILD_DIR:-build})
  APPLIANCE_SKIP_BUILD=1 run what BUILD_DIR holds, build nothing
  PEMO_PORT_BASE         moves every port below at once: the base plus the port's place in the
                         list (0 to $((port_count - 1))); RTMP_PORT for the README's nginx is the base plus $port_count
  PEMO_PORT_<n>          the port that replaces port <n> (below; wins over the base); use ports
                         under the kernel's range for local ends ($(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768) and up)
  The tools (mediacore_cmd, remote_cmd, gui_drive) need the same port settings in their terminal.
  PEMO_CLOUD_BROKER, PEMO_CLOUD_HOST, PEMO_LOG_MAX_KB: passed to the programs (docs/off-device.md)

Ports (protocol, port now, setting, use):
USAGE
  local line number proto role text
  for line in "${port_table[@]}"; do
    read -r number proto role text <<< "$line"
    printf '  %s %-5s PEMO_PORT_%-6s %s%s\n' "$proto" "$(port_of "$number")" "$number" \
      "$text" "$([ "$role" = send ] && echo " (goes out)" || true)"
  done
  printf '  %s %-5s %-16s %s\n' tcp "$(rtmp_port)" RTMP_PORT \
    "nginx-rtmp of the README's tour (the base plus $port_count; not the appliance's own)"
}

case "${1:-}" in
  "") ;;
  -h|--help)
    # The ports listed are those the settings give: the port rule's tool is built for it.
    build_targets port_settings
    judge_port_settings
    usage
    exit 0 ;;
  *) echo "run.sh: unknown option '$1' (scripts/run.sh --help lists its settings)" >&2; exit 2 ;;
esac

root=${PEMO_DEVICE_ROOT:-$top/sandbox}
# This machine's own "/" would make the PC the device: refused, as the programs refuse it.
if [ "$(realpath -m -- "$root")" = / ]; then
  echo "run.sh: PEMO_DEVICE_ROOT=$root is this machine's own root and this is not the device:" \
    "nothing started (unset, scripts/run.sh runs the appliance in sandbox/)" >&2
  exit 2
fi
export PEMO_DEVICE_ROOT=$root
lock=$root/tmp/run.lock
# A refused start makes nothing below the root: until the start is taken, only the lock's folder
# is made (its first folder that was not there is noted) and, once the lock is ours, the lock file
# and the pid file; a refusal removes them again. The rest is made once nothing refuses.
started=0
made_from=
have_lock=0
if [ ! -d "$root/tmp" ]; then
  made_from=$root/tmp
  while [ ! -e "$(dirname -- "$made_from")" ]; do made_from=$(dirname -- "$made_from"); done
  mkdir -p -- "$root/tmp"
fi
# The peers and the panel devices started beside the supervisor: stopped and waited for.
helpers=()
stop_helpers() {
  [ "${#helpers[@]}" -gt 0 ] || return 0
  kill "${helpers[@]}" 2>/dev/null || true
  wait "${helpers[@]}" 2>/dev/null || true
  helpers=()
}
# Who holds the lock FILE, from the kernel's lock table: "pid N: COMMAND", or "" when nobody does
# (or when it cannot be told).
lock_holder() {
  local inode _n kind _a _m pid where _rest command
  inode=$(stat -c %i -- "$1" 2>/dev/null) || return 0
  while read -r _n kind _a _m pid where _rest; do
    [ "$kind" = FLOCK ] && [ "${where##*:}" = "$inode" ] || continue
    [ "$pid" != $$ ] || continue
    command=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null) || command=
    echo "pid $pid: ${command% }"
    return 0
  done < /proc/locks
}
# Whatever ends the run removes what it made: the pid and lock files (and, for a start that was
# refused, the folders it made); the lock is let go last, so a start after "appliance stopped"
# finds the root free.
end_of_run() {
  stop_step
  stop_helpers
  if [ -n "$wardend_pid" ] && kill -0 "$wardend_pid" 2>/dev/null; then
    kill -TERM "$wardend_pid" 2>/dev/null || true
    wait "$wardend_pid" 2>/dev/null || true
    stop_programs
  fi
  [ "$(cat "$root/tmp/run.pid" 2>/dev/null)" = $$ ] && rm -f "$root/tmp/run.pid"
  if [ "$have_lock" = 1 ]; then
    rm -f "$lock"
    have_lock=0
    exec 9>&-
  fi
  if [ "$started" = 0 ] && [ -n "$made_from" ]; then
    local dir=$root/tmp
    while rmdir -- "$dir" 2>/dev/null && [ "$dir" != "$made_from" ]; do dir=$(dirname -- "$dir"); done
    made_from=
  fi
  return 0
}
trap end_of_run EXIT
# Ctrl-C, SIGINT or SIGTERM to this script: once the supervisor runs, it stops its two programs
# and the run ends (stop_request below); before, the run ends at once and its end stops what it
# started (the build, the peers).
stopping=0
wardend_pid=
trap 'stopping=1; exit 130' INT
trap 'stopping=1; exit 143' TERM
# One appliance per device root: a second start changes nothing of the running one. The lock is
# this script's for the whole run (its programs take their own locks too), from before the build:
# while the first start still builds, there is no supervisor yet to name. It counts only on the
# file at the path: a run that ends removes the file before it lets go, and a file opened just
# before that is opened again.
for _ in $(seq 50); do
  exec 9>>"$lock"
  if ! flock -n 9; then
    exec 9>&-
    holder=$(head -n 1 "$root/tmp/wardend.lock" 2>/dev/null || true)
    if [[ "$holder" =~ ^[0-9]+$ ]] && kill -0 "$holder" 2>/dev/null; then
      echo "the appliance is already running on $root (wardend pid $holder); not started" >&2
    else
      by=$(lock_holder "$lock")
      echo "an appliance is starting on $root (${by:-another process} holds its run lock $lock: building or starting it); not started" >&2
    fi
    exit 1
  fi
  if [ "$(stat -L -c %d:%i "/proc/$$/fd/9")" = "$(stat -c %d:%i -- "$lock" 2>/dev/null)" ]; then
    have_lock=1
    break
  fi
  exec 9>&-
done
if [ "$have_lock" != 1 ]; then
  echo "run.sh: the run lock $lock keeps being replaced; not started" >&2
  exit 1
fi

# This run's pid, for stopping it from another terminal: another appliance on the machine has
# its own root and its own file. It goes when the run ends.
echo $$ > "$root/tmp/run.pid"
# A bad port setting is refused before the long build: the rule's tool is built first.
if [ "${APPLIANCE_SKIP_BUILD:-0}" != 1 ] && [ ! -x "$build/bin/wardend" ]; then
  echo "run.sh: the first start builds every program and tool in $build: that takes several" \
    "minutes (later starts build only what changed)"
fi
build_targets port_settings
judge_port_settings

# Every port the appliance listens on must be free: a taken one is named here, before anything
# starts (otherwise a program would end or be restarted over and over, its reason only in its
# console file).
# One check for all of them: each python start costs a second or more on a busy machine.
wanted=()
for line in "${port_table[@]}"; do
  read -r number proto role _ <<< "$line"
  [ "$role" = listen ] || continue
  wanted+=("$proto $(port_of "$number") $number")
done
mapfile -t taken < <(python3 - "${wanted[@]}" <<'PY'
import socket, sys
for line in sys.argv[1:]:
    proto, port, number = line.split()
    kind = socket.SOCK_STREAM if proto == "tcp" else socket.SOCK_DGRAM
    s = socket.socket(socket.AF_INET, kind)
    if kind == socket.SOCK_STREAM:
        # As the programs bind: a closed connection's wait does not make the port taken.
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", int(port)))
    except OSError:
        print(f"{proto} {port} (PEMO_PORT_{number})")
    s.close()
PY
)
if [ "${#taken[@]}" -gt 0 ]; then
  for t in "${taken[@]}"; do
    echo "run.sh: port ${t% (*} is taken by another program; move it with ${t##*(}" | sed 's/)$//' >&2
  done
  # On a shared machine one setting moves them all: offer a base whose ports are free now.
  offsets=()
  for i in "${!port_table[@]}"; do
    read -r _ proto role _ <<< "${port_table[$i]}"
    [ "$role" = listen ] && offsets+=("$proto $i")
  done
  base=$(python3 - "$port_count" "${offsets[@]}" <<'PY'
import socket, sys
count, wanted = int(sys.argv[1]), [w.split() for w in sys.argv[2:]]
def free(proto, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM if proto == "tcp" else socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()
for base in range(20700, 32000, 100):
    if all(free(p, base + int(i)) for p, i in wanted) and free("tcp", base + count):
        print(base)
        break
PY
)
  [ -z "$base" ] || echo "run.sh: or move every port at once: PEMO_PORT_BASE=$base scripts/run.sh" >&2
  echo "the appliance is not started (scripts/run.sh --help lists its ports)" >&2
  exit 1
fi
started=1
mkdir -p "$root/dev" "$root/sys/block" "$root/etc" \
         "$root/run/media/udisk-mmcblk0p1/sddata" "$root/run/media/udisk-mmcblk0p1/config"
# No USB disk is mounted in the sandbox: an empty mount table.
[ -e "$root/etc/mtab" ] || : > "$root/etc/mtab"
# The codec device: off the device the software codec stands in for it when this file exists.
touch "$root/dev/hwcodecIP" "$root/dev/hwcodecDecodeIP"

build_targets
bin=$(cd "$build/bin" && pwd)

# The supervisor starts the programs by name through the shell.
export PATH="$bin:$PATH"
# Each program's console goes to <root>/tmp/<program>.out; this terminal shows the appliance's
# story (<root>/tmp/appliance.log): programs started, restarted and stopped, outputs, refusals.
export PEMO_CONSOLE_COPY=file
story=$root/tmp/appliance.log
story_from=$(stat -c %s "$story" 2>/dev/null || echo 0)
# A line of this script's own in the story, as the programs write theirs.
story_note() { echo "$(date +%T) run.sh: $*" >> "$story"; }
# Seconds since boot: the restarts are counted on a clock that setting the time cannot move.
uptime_s() {
  local up _
  read -r up _ < /proc/uptime
  echo "${up%.*}"
}
cd "$root"
# The simulated logic hands the encode channels their pictures at the programme's rate.
"$bin/logic_peer" --follow-programme > "$root/tmp/logic_peer.log" 2>&1 9>&- &
helpers+=($!)
# The mixer: holds the layers, picture-in-picture, chroma key and pictures that the pages set.
"$bin/fake_mixer" > "$root/tmp/fake_mixer.log" 2>&1 9>&- &
helpers+=($!)
# The touch device and the keypad board, made before the control program opens them: gui_drive
# --root <root> then drives the running appliance's control program.
"$bin/gui_drive" --root "$root" --serve > "$root/tmp/gui_drive.log" 2>&1 9>&- &
helpers+=($!)
for _ in $(seq 50); do
  [ -e "$root/dev/ttyUL1" ] && break
  sleep 0.1
done
# When the run ends without its supervisor (it ended by itself, died too often or could not be
# started again), the two programs of this run only (those whose device root is ours) are stopped
# as wardend stops them: SIGTERM, so that the engine closes its outputs, then SIGKILL for whatever
# still runs after 10 s.
our_programs() {
  local name pid
  # As wardend names them (its settings may give other names); the process table keeps 15
  # characters.
  for name in "${PEMO_ENGINE_PROGRAM:-mediacore}" "${PEMO_PANEL_PROGRAM:-panelui}"; do
    name=${name:0:15}
    for pid in $(pgrep -x "$name" 2>/dev/null || true); do
      if tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" | grep -qxF "PEMO_DEVICE_ROOT=$root"; then
        echo "$pid"
      fi
    done
  done
}
stop_programs() {
  local pids
  pids=$(our_programs)
  [ -n "$pids" ] || return 0
  kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 100); do
    pids=$(our_programs)
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  kill -9 $pids 2>/dev/null || true
}
# Ctrl-C, SIGINT or SIGTERM to this script: the supervisor stops its two programs and ends.
stop_request() {
  stopping=1
  [ -n "$wardend_pid" ] && kill -TERM "$wardend_pid" 2>/dev/null || true
}
wardend_out=$root/tmp/wardend.out
# Starts the supervisor and waits until it listens on its heartbeat ports; false when it ended
# (its reason, from its console file, is printed here).
start_wardend() {
  local from
  from=$(stat -c %s "$wardend_out" 2>/dev/null || echo 0)
  "$bin/wardend" >> "$wardend_out" 2>&1 9>&- &
  wardend_pid=$!
  for _ in $(seq 300); do
    [ "$(tail -c "+$((from + 1))" "$wardend_out" 2>/dev/null | grep -c 'bind and listen success')" -ge 2 ] &&
      return 0
    if ! kill -0 "$wardend_pid" 2>/dev/null; then
      tail -c "+$((from + 1))" "$wardend_out" 2>/dev/null | grep '^wardend' >&2 || true
      return 1
    fi
    sleep 0.1
  done
  return 0
}
status=0
trap stop_request INT TERM
started_ok=0
start_wardend && started_ok=1
# A stop asked while it started: taken up now that there is a supervisor to ask.
{ [ "$stopping" = 1 ] && [ -n "$wardend_pid" ] && kill -TERM "$wardend_pid" 2>/dev/null; } || true
if [ "$started_ok" = 0 ]; then
  wait "$wardend_pid" && status=0 || status=$?
  wardend_pid=
  stop_helpers
  echo "wardend could not start (status $status): the appliance is not running" >&2
  exit "$((status == 0 ? 1 : status))"
fi
echo "appliance running with device root $root (Ctrl-C or kill -TERM $$ stops it)"
ports=""
for line in "${port_table[@]}"; do
  read -r number proto role _ <<< "$line"
  [ "$role" = listen ] && ports+=" $proto $(port_of "$number"),"
done
echo "ports:${ports%,} (scripts/run.sh --help tells each one's use and setting)"
settings=$(tool_settings)
if [ -n "$settings" ]; then
  echo "the tools in another terminal need the same port settings; paste this there:"
  echo "  export $settings"
fi
echo "logs in $root/tmp: mediacore.out, panelui.out, wardend.out (consoles), vaskolt.log (engine)," \
     "host-commands.log (commands only recorded), appliance.log (what follows here)"
tail -c "+$((story_from + 1))" -F --pid=$$ "$story" 2>/dev/null 9>&- &
story_pid=$!
restarts=()
# Why the run ends when nobody stopped it through this script: said on the terminal and in the
# story.
ended_why=
# A supervisor killed while it started was waited for there: its status is taken as it stands.
reaped=0
while :; do
  # wait returns early when a signal arrives: wait again until the supervisor has ended. (A
  # supervisor that ended before this loop was reaped already; wait still gives its status.)
  while [ "$reaped" = 0 ]; do
    wait "$wardend_pid" 2>/dev/null && status=0 || status=$?
    kill -0 "$wardend_pid" 2>/dev/null || break
  done
  reaped=0
  [ "$stopping" = 1 ] && break
  # Killed (status 128 + signal): started again at once, as a device's init does; the programs
  # run on and the new supervisor takes them up. More than five times a minute, or an exit of its
  # own (it names its reason), ends the run.
  now=$(uptime_s)
  recent=()
  for t in "${restarts[@]}"; do
    [ $((now - t)) -lt 60 ] && recent+=("$t")
  done
  restarts=("${recent[@]}" "$now")
  if [ "$status" -eq 0 ]; then
    ended_why="wardend stopped the programs and ended (status 0): a stop signal (SIGTERM, SIGINT or SIGHUP) was sent to wardend itself; not started again"
    break
  fi
  if [ "$status" -le 128 ]; then
    ended_why="wardend ended by itself (status $status; its reason is in $wardend_out); not started again"
    break
  fi
  how="status $status, SIG$(kill -l "$((status - 128))" 2>/dev/null || echo "$((status - 128))")"
  if [ "${#restarts[@]}" -gt 5 ]; then
    ended_why="wardend died ${#restarts[@]} times within a minute (the last: $how); not started again"
    break
  fi
  story_note "wardend ended ($how); starting it again: the programs run on"
  if ! start_wardend; then
    wait "$wardend_pid" 2>/dev/null && status=0 || status=$?
    # Killed while it started: one more death, counted with the others.
    if [ "$status" -gt 128 ]; then
      reaped=1
      continue
    fi
    ended_why="wardend ended ($how) and could not be started again (the new one ended with status $status)"
    break
  fi
done
if [ -n "$ended_why" ]; then story_note "$ended_why"; fi
wardend_pid=
stop_helpers
stop_programs
# The story's last lines (what the engine closed) reach the terminal before the last word.
sleep 0.5
kill "$story_pid" 2>/dev/null || true
# Everything has ended and the lock is let go before the last word: a start right after it is
# taken.
end_of_run
if [ "$stopping" = 1 ]; then
  echo "appliance stopped"
  exit 0
fi
echo "$ended_why: appliance stopped" >&2
exit "$((status == 0 ? 1 : status))"
