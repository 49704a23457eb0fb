#!/usr/bin/env bash
# Runs the commands of the README's "First ten minutes" as a newcomer would type them, so that the
# section cannot rot: scripts/first-ten-minutes.sh BUILD_DIR (a built tree; the test build runs it
# as the test first_ten_minutes). The appliance runs in a fresh device root with free ports; the
# section's "sandbox/", "build/bin/", nginx port 1935 and ports 41001-41004 are replaced by those. Each command must
# succeed; the run fails at the first that does not.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$(cd "${1:?usage: first-ten-minutes.sh BUILD_DIR}" && pwd)
work=$(mktemp -d /tmp/first-ten-minutes-XXXXXX)
root=$work/sandbox
mkdir -p "$root"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
for port in 1000 2000 8099 9998 9999 10000 1259; do
  export "PEMO_PORT_$port=$(free_port)"
done
rtmp_port=$(free_port)
# The section's own second control program takes ports 41001-41004.
gui_ports=()
for i in 1 2 3 4; do gui_ports+=("-e" "s#4100$i#$(free_port)#g"); done
export PEMO_DEVICE_ROOT=$root

# The section's commands, one shell line each (a line ending in "\" goes on), in order.
section=$(awk '/^## First ten minutes/{on=1; next} /^## /{on=0} on' README.md)
commands=$(printf '%s\n' "$section" | sed -n 's/^    //p')
[ -n "$commands" ] || { echo "no commands in the README's First ten minutes"; exit 1; }
grep -qx 'scripts/run.sh' <<< "$commands" || { echo "the section does not start the appliance"; exit 1; }

appliance=""
cleanup() {
  set +e
  # Ctrl-C as in its terminal: the supervisor stops its two programs, run.sh the simulated logic.
  if [ -n "$appliance" ]; then
    pkill -INT -P "$appliance" wardend
    wait "$appliance"
  fi
  [ -f "$root/nginx/logs/nginx.pid" ] && kill "$(cat "$root/nginx/logs/nginx.pid")"
  rm -rf "$work"
}
trap cleanup EXIT

script=$work/commands.sh
{
  echo 'set -euo pipefail'
  printf '%s\n' "$commands" | grep -vx 'scripts/run.sh' |
    sed -e "s#\\(\\\$PWD/\\)\\{0,1\\}sandbox/#$root/#g" -e "s#build/bin/#$build/bin/#g" -e "s#1935#$rtmp_port#g" \
      "${gui_ports[@]}"
} > "$script"

# The first command runs the appliance; it stays in the background while the others run.
APPLIANCE_SKIP_BUILD=1 BUILD_DIR=$build scripts/run.sh > "$work/appliance.log" 2>&1 &
appliance=$!
if ! (cd "$top" && bash -x "$script"); then
  echo "== a command of the README's First ten minutes failed; the appliance said:"
  tail -40 "$work/appliance.log"
  exit 1
fi
echo "first ten minutes: every command ran"
