# Sourced by scripts/cage.sh and scripts/test.sh: folders that stay reachable where they are while
# the folder they lie in is covered by an empty file system (a checkout or build below /tmp or
# /root, in the cage or in a test run with a /tmp of its own).
#
#   hold_folders COVERED... -- FOLDER...   before the covering: opens each FOLDER that lies below
#                                          a COVERED one (one inside another FOLDER comes with it)
#   put_back_folders [ro]                  after it: mounts them back in place (read-only with ro)
#                                          and leaves in kept_prune the find(1) tests that match
#                                          them: find ... \( "${kept_prune[@]}" -false \) -prune
# Needs a private mount namespace; exit status 2 for a FOLDER that is itself a COVERED one.
hold_folders() {
  local covered=() kept=() folder outer place fd
  while [ "$1" != -- ]; do
    covered+=("$1")
    shift
  done
  shift
  held_folders=()
  kept_prune=()
  while IFS= read -r folder; do
    for outer in "${kept[@]}"; do
      case $folder in "$outer" | "$outer"/*) continue 2 ;; esac
    done
    kept+=("$folder")
    for place in "${covered[@]}"; do
      case $folder in
        "$place")
          echo "$folder cannot stay: it is emptied itself" >&2
          return 2
          ;;
        "$place"/*)
          exec {fd}<"$folder"
          held_folders+=("$fd:$folder")
          ;;
      esac
    done
  done < <(printf '%s\n' "$@" | sort -u)
}

put_back_folders() {
  local entry fd folder
  for entry in "${held_folders[@]}"; do
    fd=${entry%%:*}
    folder=${entry#*:}
    mkdir -p "$folder"
    # The folder through the descriptor held open: its path now names the empty one.
    mount --no-canonicalize --bind "/proc/self/fd/$fd" "$folder"
    if [ "${1-}" = ro ]; then mount -o remount,bind,ro "$folder"; fi
    exec {fd}<&-
    kept_prune+=(-path "$folder" -o)
  done
}
