#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and a local run need (as root);
# `install-deps.sh fuzz` adds clang for scripts/fuzz.sh. Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev ffmpeg
  librtmp-dev libfaad-dev rapidjson-dev libcjson-dev libpaho-mqtt-dev libcurl4-openssl-dev
  libasound2-dev libpng-dev libfreetype-dev libqrencode-dev libarchive-dev
  fonts-dejavu-core fonts-wqy-microhei fonts-font-awesome zbar-tools
  nginx libnginx-mod-rtmp mosquitto procps openssl libssl-dev
)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

# One query for all of them: one per package took seconds on a busy machine, at every start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ {print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<< "$installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The packaged nginx and mosquitto services are not used (tests start their own on free loopback
# ports), so the install must not start them: a policy-rc.d that refuses, for the install only.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod +x "$policy"
  trap '$SUDO rm -f "$policy"' EXIT
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
