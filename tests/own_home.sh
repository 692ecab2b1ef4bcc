#!/bin/sh
# Runs a test program (the arguments after the first) in a home folder of its own (the first
# argument), emptied first: the caches, state and settings that it and the programs it starts
# write go there, never into the user's, and no earlier run's files change what it finds.
set -e
home=$1
shift
rm -rf "$home"
mkdir -p "$home"
# X finds its cookie in the home folder when XAUTHORITY does not name it.
if [ -z "${XAUTHORITY:-}" ] && [ -n "${HOME:-}" ] && [ -f "$HOME/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
export HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
exec "$@"
