#!/usr/bin/env bash
# Runs the commands of the README's "First ten minutes" as a newcomer would type them, so that the
# section cannot rot: scripts/first-ten-minutes.sh BUILD_DIR (a built tree; the test build runs it
# as the test first_ten_minutes). The appliance runs in a fresh device root with its ports moved
# to free ones by the one base setting (PEMO_PORT_BASE), as a person moves them; the section's
# other commands run in a "second terminal" that has only the settings of the export line run.sh
# prints (nginx's port, RTMP_PORT, among them). The section's "sandbox/" and "build/bin/" are
# replaced by the test's root and build. Each command must
# succeed; the run fails at the first that does not. Afterwards the run checks what a newcomer
# would look at: the second start was refused, the status told the two destinations apart, the
# touch step opened the OUTPUT page from a menu a newcomer had moved, while the recording ran and,
# run again, from the page it left open (the format the tour set stands), the tour stopped the nginx it
# started, and SIGTERM to the pid in <root>/tmp/run.pid stops the appliance.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$(cd "${1:?usage: first-ten-minutes.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/first-ten-minutes-XXXXXX)
root=$work/sandbox
mkdir -p "$root"

# The first of N consecutive ports, each free for TCP and UDP, below the kernel's range for the
# local ends of connections: a port from that range may meanwhile become some connection's own
# end, and a client that retries towards it may be connected to itself instead of to nginx.
free_block() {
  python3 - "$1" <<'PY'
import random, socket, sys
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
count = int(sys.argv[1])
def free(port):
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        s = socket.socket(socket.AF_INET, kind)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
        finally:
            s.close()
    return True
while True:
    first = random.randint(10000, low - count)
    if all(free(port) for port in range(first, first + count)):
        print(first)
        break
PY
}
# Every port of the appliance (13) and the tour's nginx (the base plus 13).
base=$(free_block 14)
rtmp_port=$((base + 13))
unset RTMP_PORT
for setting in $(env | grep -oE '^PEMO_PORT_[0-9]+'); do unset "$setting"; done
export PEMO_PORT_BASE=$base
export PEMO_DEVICE_ROOT=$root
# The section's second start must be refused before it builds anything; should it not be, it
# builds and runs from the test's build instead of a new one.
export APPLIANCE_SKIP_BUILD=1 BUILD_DIR=$build

# The section's commands, one shell line each (a line ending in "\" goes on), in order.
section=$(awk '/^## First ten minutes/{on=1; next} /^## /{on=0} on' README.md)
commands=$(printf '%s\n' "$section" | sed -n 's/^    //p')
[ -n "$commands" ] || { echo "no commands in the README's First ten minutes"; exit 1; }
grep -qx 'scripts/run.sh' <<< "$commands" || { echo "the section does not start the appliance"; exit 1; }

appliance=""
cleanup() {
  set +e
  # As a person stops it from another terminal: SIGTERM to run.sh.
  if [ -n "$appliance" ]; then
    kill -TERM "$appliance"
    wait "$appliance"
  fi
  [ -f "$root/nginx/logs/nginx.pid" ] && kill "$(cat "$root/nginx/logs/nginx.pid")"
  rm -rf "$work"
}
trap cleanup EXIT

script=$work/commands.sh
# A newcomer may have played with the menu before the section's touch step: it is left on its
# second page first (from closed, MENU twice), and the section's steps must still open the OUTPUT
# page (checked below on the snap).
menu_moved="printf '%s\\n' ready 'key MENU' changed 'key MENU' changed | '$build/bin/gui_drive' --root '$root'"
# The section's paths as the test has them.
test_paths() {
  sed -e "s#\\(\\\$PWD/\\)\\{0,1\\}sandbox\\(/\\|\\b\\)#$root/#g" -e "s#build/bin/#$build/bin/#g"
}
# The section's touch step (one line) is also run while the tour's recording runs, its REC time
# running on the screen.
touch_step=$(printf '%s\n' "$commands" | grep -m1 'gui_drive --root' | test_paths)
[ -n "$touch_step" ] || { echo "no touch step in the README's First ten minutes"; exit 1; }
# The second terminal's settings: the export line run.sh printed, nothing else of the ports.
settings=$work/settings.sh
{
  echo 'set -euo pipefail'
  echo 'unset PEMO_PORT_BASE RTMP_PORT'
  echo ". '$settings'"
  printf '%s\n' "$commands" | grep -vx 'scripts/run.sh' | test_paths |
    MENU_MOVED="$menu_moved" TOUCH="$touch_step" awk '
      { command = command $0 "\n" }
      /\\$/ { next }
      { if (command ~ /isStart":true/) print ENVIRON["MENU_MOVED"]
        printf "%s", command
        if (command ~ /isStart":true/) {
          print "echo touch step while recording"; print ENVIRON["TOUCH"] }
        # The touch step again, from the OUTPUT page the first left open.
        if (command ~ /gui_drive --root/) { print "echo touch step again"; printf "%s", command }
        command = "" }
      END { printf "%s", command }'
  # The format the tour set, after the touch steps.
  echo "'$build/bin/mediacore_cmd' status | sed 's/^/after the touch steps: /'"
} > "$script"

# The first command runs the appliance; it stays in the background while the others run.
scripts/run.sh > "$work/appliance.log" 2>&1 &
appliance=$!
# A person types the next command once the appliance runs: wait until it holds its root.
for _ in $(seq 600); do
  grep -q "^  export " "$work/appliance.log" && break
  kill -0 "$appliance" 2>/dev/null || { cat "$work/appliance.log"; exit 1; }
  sleep 0.1
done
grep -m1 '^  export ' "$work/appliance.log" | sed 's/^  //' > "$settings"
if ! grep -qx "export PEMO_PORT_BASE=$base RTMP_PORT=$rtmp_port" "$settings"; then
  echo "== run.sh did not print the export line of its port base:"
  cat "$work/appliance.log"
  exit 1
fi
if ! (cd "$top" && bash -x "$script") > "$work/tour.log" 2>&1; then
  cat "$work/tour.log"
  echo "== a command of the README's First ten minutes failed; the appliance said:"
  tail -40 "$work/appliance.log"
  if [ -s "$root/nginx/logs/error.log" ]; then
    echo "== the tour's nginx said:"
    tail -20 "$root/nginx/logs/error.log"
  fi
  exit 1
fi
cat "$work/tour.log"
failed=0
expect() {  # expect WHAT PATTERN FILE: the file holds a line matching the pattern
  if ! grep -qE -- "$2" "$3"; then
    echo "== $1: no line matching '$2' in $3"
    failed=1
  fi
}
expect "the second start was refused" "already running on $root" "$work/tour.log"
expect "the second start's exit status" "second start: exit status 1" "$work/tour.log"
expect "status: the format set through the control program" "^format +1280x720 at 30/s, 2048 kbit/s \\(encoding\\)" "$work/tour.log"
expect "status: the first destination" "^  #1 127\\.0\\.0\\.1:$rtmp_port/live \\*\\*\\*\\*  (connected  [0-9]+ kbit/s|connecting)" "$work/tour.log"
expect "status: the second destination, told apart" "^  #2 127\\.0\\.0\\.1:$rtmp_port/live \\.\\.\\.emo2  (connected  [0-9]+ kbit/s|connecting)" "$work/tour.log"
expect "status: a destination sending" "connected  [0-9]+ kbit/s" "$work/tour.log"
# Each touch step went home first and tapped OUTPUT: the format the tour set stands, and the
# engine was never asked another.
expect "the touch step, run while recording" "^touch step while recording$" "$work/tour.log"
expect "the touch step, run again" "^touch step again$" "$work/tour.log"
expect "the format after the touch steps" "^after the touch steps: format +1280x720 at 30/s" "$work/tour.log"
if [ "$(grep -c '^home after [0-9]* MENU$' "$work/tour.log")" != 3 ]; then
  echo "== the touch step did not go home each of the three times"
  failed=1
fi
last_format=$(grep -oE 'format [0-9]+x[0-9]+ at [0-9]+/s' "$root/tmp/appliance.log" | tail -n 1)
if [ "$last_format" != "format 1280x720 at 30/s" ]; then
  echo "== the engine's last format is not the one the tour set: '$last_format'"
  failed=1
fi
# The snap shows the OUTPUT page: at (700, 1000) its left panel's grey, where the home screen has
# its menu (0x292929) or a window.
pixel=$(ffmpeg -v error -i "$root/output.png" -vf crop=1:1:700:1000 -f rawvideo -pix_fmt rgb24 - |
  od -An -tx1 | tr -d ' \n')
if [ "$pixel" != 3f3f3f ]; then
  echo "== the touch step did not open the OUTPUT page: $root/output.png has $pixel at (700, 1000)"
  failed=1
fi
for _ in $(seq 50); do
  [ -f "$root/nginx/logs/nginx.pid" ] || break
  sleep 0.1
done
if [ -f "$root/nginx/logs/nginx.pid" ]; then
  echo "== the tour left its nginx running"
  failed=1
fi
if [ "$(cat "$root/tmp/run.pid" 2>/dev/null)" != "$appliance" ]; then
  echo "== $root/tmp/run.pid does not hold run.sh's pid $appliance"
  failed=1
fi
# As the README stops it from another terminal.
kill -TERM "$(cat "$root/tmp/run.pid")"
wait "$appliance" || true
appliance=""
expect "SIGTERM to run.sh stops the appliance" "^appliance stopped$" "$work/appliance.log"
expect "the engine's console copy" "stopped by wardend" "$root/tmp/mediacore.out"
if [ -e "$root/tmp/run.pid" ]; then
  echo "== $root/tmp/run.pid outlived the run"
  failed=1
fi
[ "$failed" = 0 ] || exit 1
echo "first ten minutes: every command ran"
