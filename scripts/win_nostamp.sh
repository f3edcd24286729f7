#!/usr/bin/env bash
# Sets the link time in a Windows executable's COFF header to 0, so that the
# same objects link to the same bytes (Zig 0.11 passes no /Brepro to its
# linker). Windows reads the field for bound imports only, which we have none of.
#   scripts/win_nostamp.sh EXE...
set -euo pipefail
for exe in "$@"; do
  pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
  [[ $(od -An -c -j"$pe" -N4 "$exe" | tr -d ' ') == 'PE\0\0' ]] || { echo "win_nostamp: $exe is no PE file" >&2; exit 1; }
  printf '\0\0\0\0' | dd of="$exe" bs=1 seek=$((pe + 8)) conv=notrunc status=none
done
