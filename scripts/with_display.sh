#!/usr/bin/env bash
# Runs a command on a private virtual display. Xvfb picks a free display number
# itself (-displayfd), so runs started side by side never race for one, as
# xvfb-run -a can. The server takes any local client (-ac): the command may
# drop to another user who could not read an Xauthority file. It keeps running
# when its last client leaves (-noreset): a reset refuses the next window.
set -euo pipefail
dir=$(mktemp -d)
mkfifo "$dir/num"
Xvfb -displayfd 3 -ac -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$dir/num" >"$dir/log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
if ! read -r num <"$dir/num"; then
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
DISPLAY=":$num" "$@"
