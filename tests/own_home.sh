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
# Without the XDG settings each folder is the one a player's home has (~/.cache, ~/.local/state...).
unset XDG_CACHE_HOME XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
export HOME="$home"
exec "$@"
