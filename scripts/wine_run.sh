#!/usr/bin/env bash
# Runs Windows programs under Wine as the unprivileged user nobody, in a fresh
# HOME and WINEPREFIX of their own, without network, each within a deadline.
#   scripts/wine_run.sh EXE [ARGS...]        one program in a new prefix, removed after;
#                                            its exit code, standard output and error pass through
#   scripts/wine_run.sh --new                makes a prefix and prints its folder H
#                                            (the prefix is H/.wine, the Windows user's files
#                                            H/.wine/drive_c/users/nobody/)
#   scripts/wine_run.sh --in H EXE [ARGS...] runs a program in H's prefix, as above
#   scripts/wine_run.sh --wait H             waits until H's wineserver has gone, which is when
#                                            H/.wine/user.reg holds what the programs wrote
#   scripts/wine_run.sh --remove H           stops what still runs in H and removes H
# Environment:
#   TOLVI_WINE_TIMEOUT  seconds each program may run (300); then it is killed, exit 124
#   TOLVI_WINE_KEEP=1   a one-program run keeps its prefix and names it on standard error
#   TOLVI_WINE_NET=host the host's network (default: a network namespace of its own
#                       with only its own loopback up, where a test may serve); read when
#                       the prefix is made: Wine's sockets live in its wineserver
#   TOLVI_*             every other variable of the installer's own (TOLVI_NOW, TOLVI_LANG, ...)
#                       is handed to the program; nothing else of the caller's environment is
# The program is copied into H/bin first: the unprivileged user need not read the build folder.
set -euo pipefail

wine=$(command -v wine 2>/dev/null || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver 2>/dev/null || echo /usr/lib/wine/wineserver)
[[ -x $wine && -x $wineserver ]] || { echo "wine_run: no Wine (scripts/deps.sh test installs it)" >&2; exit 1; }
timeout_s=${TOLVI_WINE_TIMEOUT:-300}
user=nobody group=nogroup

# The installer's own variables of the caller, TOLVI_WINE_* (ours) left out.
mapfile -t own < <(env | grep -E '^TOLVI_[A-Z0-9_]*=' | grep -v '^TOLVI_WINE_' || true)

# Runs "$@" as nobody with H's environment and nothing of ours but those; Wine
# needs a UTF-8 locale for names and arguments beyond ASCII.
as_nobody() {
  local h=$1; shift
  local net=(unshare --net sh -c 'ip link set lo up && exec "$@"' sh)
  [[ $(cat "$h/net") == host ]] && net=()
  (cd "$h" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$h" TMPDIR="$h/tmp" USER=$user LOGNAME=$user \
    WINEPREFIX="$h/.wine" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
    "${own[@]}" "${net[@]}" setpriv --reuid=$user --regid=$group --clear-groups -- "$@")
}

new_prefix() {
  [[ $(id -u) == 0 ]] || { echo "wine_run: run as root: the programs run as $user" >&2; exit 1; }
  local h
  h=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-wine.XXXXXX")
  # Wine's Recycle Bin is the user's unix trash, used only where it exists
  # (else the shell deletes): made here as a desktop makes it.
  mkdir -p "$h/tmp" "$h/bin" "$h/.local/share/Trash/files" "$h/.local/share/Trash/info"
  if [[ ${TOLVI_WINE_NET:-} == host ]]; then echo host; else echo none; fi >"$h/net"
  chown -R $user:$group "$h"
  chmod 0755 "$h"
  # Without the Mono and Gecko prompts (the overrides) wineboot needs no display.
  if ! as_nobody "$h" timeout -k 10 300 "$wine" wineboot --init >"$h/wineboot.log" 2>&1 ||
     ! as_nobody "$h" timeout -k 10 300 "$wineserver" -w; then
    cat "$h/wineboot.log" >&2
    rm -rf "$h"
    echo "wine_run: wineboot failed" >&2
    exit 1
  fi
  echo "$h"
}

check_prefix() {
  [[ -d $1/.wine && -f $1/net ]] || { echo "wine_run: $1 is no prefix made by --new" >&2; exit 2; }
}

run_in() {
  local h=$1 exe=$2; shift 2
  [[ -f $exe ]] || { echo "wine_run: no program $exe" >&2; return 2; }
  local copy=$h/bin/${exe##*/}
  cp "$exe" "$copy" && chown $user:$group "$copy"
  local rc=0
  as_nobody "$h" timeout -k 10 "$timeout_s" "$wine" "$copy" "$@" || rc=$?
  [[ $rc == 124 ]] && echo "wine_run: ${exe##*/} still ran after ${timeout_s}s: killed" >&2
  return $rc
}

stop_prefix() { as_nobody "$1" "$wineserver" -k >/dev/null 2>&1 || true; }

case ${1:-} in
  "" | -h | --help) sed -n '2,/^set/s/^# \{0,1\}//p' "$0"; exit 2 ;;
  --new) new_prefix ;;
  --in) [[ $# -ge 3 ]] || { echo "usage: wine_run.sh --in H EXE [ARGS...]" >&2; exit 2; }
    check_prefix "$2"; h=$2; shift 2; run_in "$h" "$@" ;;
  --wait) check_prefix "${2:?usage: wine_run.sh --wait H}"
    as_nobody "$2" timeout -k 10 "$timeout_s" "$wineserver" -w ;;
  --remove) check_prefix "${2:?usage: wine_run.sh --remove H}"
    stop_prefix "$2"; rm -rf "$2" ;;
  -*) echo "wine_run: unknown option $1" >&2; exit 2 ;;
  *)
    h=$(new_prefix)
    if [[ ${TOLVI_WINE_KEEP:-} == 1 ]]; then
      trap 'as_nobody "$h" "$wineserver" -w || true; echo "wine_run: prefix kept in $h" >&2' EXIT
    else
      trap 'stop_prefix "$h"; rm -rf "$h"' EXIT
    fi
    rc=0
    run_in "$h" "$@" || rc=$?
    exit $rc ;;
esac
