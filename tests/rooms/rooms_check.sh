#!/usr/bin/env bash
# The rooms of platform/ depend one way: each room's sources and headers include only the
# headers of the rooms below it, and each room's library links only those.
#
#   layer                                   the shared room: hooks, settings, files, warm-up
#   win32 d3d9 d3dx9 dinput8 dmusic vcl     the API rooms: the shared room and one another
#   session cache                           our additions: the rooms above
#   entry                                   the process entries: everything
#
# Usage: rooms_check.sh <platform folder>. Prints each include or link that goes the wrong way
# and fails; silent when all go one way.
set -euo pipefail
platform=${1:?usage: rooms_check.sh <platform folder>}

level_of() {
  case $1 in
    layer) echo 0 ;;
    win32 | d3d9 | d3dx9 | dinput8 | dmusic | vcl) echo 1 ;;
    session | cache) echo 2 ;;
    entry) echo 3 ;;
    *) echo 9 ;;
  esac
}
rooms=(layer win32 d3d9 d3dx9 dinput8 dmusic vcl session cache entry)

# Every header a room offers, by the name it is included with.
declare -A owner
for room in "${rooms[@]}"; do
  [ -d "$platform/$room/include" ] || continue
  while IFS= read -r header; do
    owner[${header#"$platform/$room/include/"}]=$room
  done < <(find "$platform/$room/include" -type f)
done

faults=0
for room in "${rooms[@]}"; do
  level=$(level_of "$room")
  while IFS= read -r line; do
    file=${line%%:*}
    name=$(sed -E 's/^[^#]*#include *[<"]([^>"]+)[>"].*/\1/' <<<"${line#*:}")
    other=${owner[$name]:-}
    [ -z "$other" ] && continue  # a system header, or one of the room's own sources
    [ "$other" = "$room" ] && continue
    # API rooms stand on one another (the device on Win32, D3DX on the device).
    if [ "$(level_of "$other")" -gt "$level" ] || { [ "$level" -eq 0 ] && [ "$other" != layer ]; }; then
      echo "${file#"$platform/"}: the $room room includes $name of the $other room"
      faults=$((faults + 1))
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include' "$platform/$room" || true)
done

# The libraries: each room's target links only the targets of the rooms below it.
declare -A target_room=(
  [kestra_layer]=layer [kestra_win32]=win32 [kestra_d3d9]=d3d9 [kestra_d3dx9]=d3dx9 [kestra_dinput8]=dinput8
  [kestra_dmusic]=dmusic [kestra_vcl]=vcl [kestra_session]=session [kestra_cache]=cache [kestra_data_folder]=entry
  [kestra_entry]=entry [kestra_plain_main]=entry [kestra_game_main]=entry)
while IFS= read -r line; do
  read -r -a words <<<"$(sed -E 's/^[^(]*\(//; s/\).*//' <<<"$line")"
  from=${target_room[${words[0]}]:-}
  [ -z "$from" ] && continue
  for word in "${words[@]:1}"; do
    to=${target_room[$word]:-}
    [ -z "$to" ] || [ "$to" = "$from" ] && continue
    if [ "$(level_of "$to")" -gt "$(level_of "$from")" ] || { [ "$from" = layer ] && [ "$to" != layer ]; }; then
      echo "CMakeLists.txt: ${words[0]} (the $from room) links $word (the $to room)"
      faults=$((faults + 1))
    fi
  done
done < <(grep -E '^[[:space:]]*target_link_libraries\(' "$platform/CMakeLists.txt" "$platform"/*/CMakeLists.txt 2>/dev/null | cut -d: -f2-)

[ "$faults" -eq 0 ]
