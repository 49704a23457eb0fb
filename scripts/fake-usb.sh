#!/usr/bin/env bash
# Plugs and unplugs fake USB cameras, microphones and disks below a device root, for the programs
# running off the device (scripts/run.sh uses the root "sandbox/").
#
#   fake-usb.sh plug-camera ROOT N [--size WxH] [--fps F] [--level L] [--seconds S] [--port P]
#                                  [--no-delimiters]
#       /dev/videoN becomes a camera offering H.264 at that size and rate (default 1280x720, 30,
#       level 3.1): a camera description, its access units made with ffmpeg (libx264, each unit
#       opened by an access-unit delimiter unless --no-delimiters), and the USB device folder
#       sys/bus/usb/devices/P/video4linux/videoN (P defaults to 1-N).
#   fake-usb.sh plug-mic ROOT CARD [--channels C] [--rate R] [--hz F] [--seconds S]
#       sound card CARD becomes a USB microphone (default mono 44100 Hz, a 440 Hz tone):
#       proc/asound/cardCARD/stream0 and pcm0c, and dev/snd/pcmC<CARD>D0c.wav.
#   fake-usb.sh plug-disk ROOT
#       a USB disk: the folder run/media/udisk-sda1 (recordings go to its pemo-dax/record/), its
#       block device sys/block/sda and its line in etc/mtab.
#   fake-usb.sh unplug ROOT camera N [--port P] | unplug ROOT mic CARD | unplug ROOT disk
#
# Every file is written below ROOT; nothing else on the machine is touched.
set -euo pipefail

usage() { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
# However the script ends (Ctrl-C, SIGTERM), the file being written is removed and the ffmpeg
# writing it stopped: a device appears whole or not at all.
writing=() child=
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; [ -z "$child" ] || wait "$child" 2>/dev/null; rm -f "${writing[@]}"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# ffmpeg as a child this script waits for, so that a stop signal is taken at once.
ffmpeg_into() {
  local status=0
  writing+=("${@: -1}")
  ffmpeg "$@" < /dev/null &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}
number() { [[ "$1" =~ ^[0-9]+$ ]] || { echo "not a number: $1" >&2; exit 2; }; }

[ $# -ge 2 ] || usage
action=$1 root=$2
shift 2
[ -d "$root" ] || { echo "no such root: $root" >&2; exit 2; }
root=$(cd "$root" && pwd -P)
# This machine's own "/" is no device root: its /dev and /etc/mtab are the PC's.
[ "$root" != / ] || { echo "fake-usb.sh: the root / is this machine's own root: refused (scripts/run.sh uses sandbox)" >&2; exit 2; }

plug_camera() {
  local n=$1 size=1280x720 fps=30 level=3.1 seconds=2 port="" aud=1
  number "$n"
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --size) [[ "$2" =~ ^[0-9]+x[0-9]+$ ]] || usage; size=$2; shift 2 ;;
      --fps) number "$2"; fps=$2; shift 2 ;;
      --level) [[ "$2" =~ ^[0-9](\.[0-9])?$ ]] || usage; level=$2; shift 2 ;;
      --seconds) number "$2"; seconds=$2; shift 2 ;;
      --port) [[ "$2" =~ ^[0-9][0-9.:-]*$ ]] || usage; port=$2; shift 2 ;;
      --no-delimiters) aud=0; shift ;;
      *) usage ;;
    esac
  done
  port=${port:-1-$n}
  mkdir -p "$root/dev"
  # The device folder appears last, with the camera complete behind it, as the engine's scan
  # probes a device once when it appears.
  ffmpeg_into -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$fps:duration=$seconds" \
    -c:v libx264 -profile:v high -level "$level" -pix_fmt yuv420p -g "$fps" -bf 0 \
    -x264-params aud=$aud:repeat-headers=1 -f h264 "$root/dev/.camera$n.h264"
  mv -f "$root/dev/.camera$n.h264" "$root/dev/camera$n.h264"
  printf 'card USB Camera %s\nmode H264 %s 1/%s\nh264 camera%s.h264\n' \
    "$n" "$size" "$fps" "$n" > "$root/dev/.video$n"
  mv -f "$root/dev/.video$n" "$root/dev/video$n"
  mkdir -p "$root/sys/bus/usb/devices/$port/video4linux/video$n"
  local delimiters="with access-unit delimiters"
  [ "$aud" = 1 ] || delimiters="without access-unit delimiters"
  echo "camera /dev/video$n: H264 $size@$fps level $level, $delimiters (USB $port)"
}

plug_mic() {
  local card=$1 channels=1 rate=44100 hz=440 seconds=10
  number "$card"
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --channels) number "$2"; channels=$2; shift 2 ;;
      --rate) number "$2"; rate=$2; shift 2 ;;
      --hz) number "$2"; hz=$2; shift 2 ;;
      --seconds) number "$2"; seconds=$2; shift 2 ;;
      *) usage ;;
    esac
  done
  local proc="$root/proc/asound/card$card"
  mkdir -p "$root/dev/snd"
  # The sound first, then the card's files: the engine opens a card as soon as it is listed.
  ffmpeg_into -nostdin -loglevel error -y -f lavfi \
    -i "sine=frequency=$hz:sample_rate=$rate:duration=$seconds" -ac "$channels" \
    -c:a pcm_s16le -f wav "$root/dev/snd/.pcmC${card}D0c.wav"
  mv -f "$root/dev/snd/.pcmC${card}D0c.wav" "$root/dev/snd/pcmC${card}D0c.wav"
  mkdir -p "$proc/pcm0c"
  echo "USB Audio Device" > "$proc/id"
  echo "USB Audio" > "$proc/pcm0c/info"
  printf '%s\n' "USB Microphone at usb-fake-$card, full speed : USB Audio" "" "Capture:" \
    "  Status: Stop" "  Interface 1" "    Altset 1" "    Format: S16_LE" \
    "    Channels: $channels" "    Endpoint: 0x82 (2 IN) (ASYNC)" "    Rates: $rate" \
    > "$proc/.stream0"
  mv -f "$proc/.stream0" "$proc/stream0"
  echo "microphone card $card: $channels channel(s) at $rate Hz, $hz Hz tone"
}

plug_disk() {
  mkdir -p "$root/run/media/udisk-sda1" "$root/sys/block/sda" "$root/etc"
  echo "8:0" > "$root/sys/block/sda/dev"
  echo "/dev/sda1 /run/media/udisk-sda1 vfat rw,relatime 0 0" > "$root/etc/mtab"
  echo "USB disk at $root/run/media/udisk-sda1"
}

unplug() {
  [ $# -ge 1 ] || usage
  if [ "$1" = disk ]; then
    : > "$root/etc/mtab"
    rm -rf "$root/sys/block/sda"
    echo "USB disk unplugged (its folder stays)"
    return
  fi
  [ $# -ge 2 ] || usage
  local kind=$1 n=$2
  number "$n"
  case $kind in
    camera)
      local port=1-$n
      [ "${3:-}" = "--port" ] && port=$4
      rm -rf "$root/sys/bus/usb/devices/$port/video4linux/video$n"
      rm -f "$root/dev/video$n" "$root/dev/camera$n.h264"
      echo "camera /dev/video$n unplugged" ;;
    mic)
      rm -rf "$root/proc/asound/card$n"
      rm -f "$root/dev/snd/pcmC${n}D0c.wav"
      echo "microphone card $n unplugged" ;;
    *) usage ;;
  esac
}

case $action in
  plug-camera) plug_camera "$@" ;;
  plug-mic) plug_mic "$@" ;;
  plug-disk) plug_disk ;;
  unplug) unplug "$@" ;;
  *) usage ;;
esac
