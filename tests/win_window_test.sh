#!/usr/bin/env bash
# The Windows window's way to its library under Wine, which has the Visual C++
# runtime's DLLs but no WebView2: a probe built from the window's sources
# (tests/win_window_probe.cc) reports which runtime is missing, or how far the
# loading came, in a fresh prefix per case; on a virtual display, the system
# alert is a message box that shows the text (Wine's msgbox trace). With the
# program given, it is started as by a double-click (no console, no input) and
# must name the missing WebView2 runtime and where to get it in a message box.
# Usage: tests/win_window_test.sh ZIG NLOHMANN_INCLUDE_DIR [GUI_PROGRAM.exe]
set -euo pipefail
zig=$(realpath "$1")
json=$(realpath "$2")
program=${3:+$(realpath "$3")}
root=$(cd "$(dirname "$0")/.." && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
work=$(mktemp -d)
chmod 755 "$work"
# Ends what is left running in H's prefix.
stop() {
  [ ! -d "$1/.wine" ] ||
    env -i PATH=/usr/bin:/bin HOME="$1" TMPDIR="$1" WINEPREFIX="$1/.wine" setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$wineserver" -k 2>/dev/null || true
}
cleanup() {
  for h in "$work"/h*; do
    stop "$h"
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/inc" && ln -s "$json/nlohmann" "$work/inc/nlohmann"
(cd "$root" && "$zig" c++ -target x86_64-windows-gnu -std=c++20 -O2 -fno-lto -s -Isrc -isystem "$work/inc" \
  src/ui/webview.cc src/ui_windows/webview_lib.cc src/sys_windows/alert.cc tests/win_window_probe.cc \
  -o "$work/probe.exe" -luser32 -ladvapi32)

n=0
# A fresh unprivileged home and prefix holding the probe (and the library when asked).
home() {
  n=$((n + 1))
  h=$work/h$n
  mkdir "$h"
  cp "$work/probe.exe" "$h/"
  [ "${1:-}" != dll ] || cp "$root/node_modules/webview-bun/build/libwebview.dll" "$h/"
  [ -z "$program" ] || cp "$program" "$h/"
  chown -R nobody:nogroup "$h"
}
# wine H [VAR=VALUE...] -- PROGRAM ARGS: runs it in H's prefix as nobody.
wine() {
  local h=$1
  shift
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  env -i PATH=/usr/bin:/bin HOME="$h" TMPDIR="$h" WINEPREFIX="$h/.wine" WINEDEBUG=-all \
    WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' ${DISPLAY:+DISPLAY=$DISPLAY} "${envs[@]}" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- timeout 300 "$wine" "$@"
}
key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

# case: what is in the prefix | what the probe must print
cases=(
  "nothing|noWebView2 webview: the WebView2 runtime is not installed"
  "pv=0.0.0.0 dll|noWebView2 webview: the WebView2 runtime is not installed"
  "pv=120.0.2210.91|other webview: libwebview.dll beside the program: "
  "pv=120.0.2210.91 dll|other webview: no window can be made"
  "novc dll|noVcRuntime webview: the Visual C++ 2015-2022 runtime"
)
for c in "${cases[@]}"; do
  setup=${c%%|*}
  want=${c#*|}
  home "$([[ $setup == *dll* ]] && echo dll)"
  envs=()
  [[ $setup == *novc* ]] && envs+=("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;vcruntime140_1=d")
  if [[ $setup =~ pv=([0-9.]+) ]]; then
    wine "$h" -- reg add "$key" /v pv /d "${BASH_REMATCH[1]}" /f >/dev/null 2>&1
  fi
  got=$(wine "$h" "${envs[@]}" -- "$h/probe.exe" 2>/dev/null | tr -d '\r') || true
  [[ $got == "os windows"* ]] || fail "$setup: the page's system: $got"
  [[ $(sed -n 2p <<<"$got") == "$want"* ]] || fail "$setup: got '$(sed -n 2p <<<"$got")', want '$want…'"
done

# On a display, until the msgbox trace shows the text or the deadline passes;
# the box waits for a click nobody gives, so the prefix is stopped then.
shows_box() {
  local h=$1 text=$2
  shift 2
  wine "$h" LANG=C.UTF-8 WINEDEBUG=-all,+msgbox "$@" >"$h/box.log" 2>&1 </dev/null &
  local pid=$! found=1
  for _ in $(seq 600); do
    if grep -F -q "$text" "$h/box.log"; then found=0; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  stop "$h"
  wait "$pid" 2>/dev/null || true
  [ $found = 0 ] || { cat "$h/box.log" >&2; return 1; }
}
if [ -n "${DISPLAY:-}" ]; then
  home
  shows_box "$h" "Oyna ochilmadi: test" -- "$h/probe.exe" alert "Oyna ochilmadi: test" || fail "no message box with the text"
  if [ -n "$program" ]; then
    # As unpacked from the download: the library beside the program.
    home dll
    # Wine's trace shows only the ASCII of the text: the URL, in the Latin script.
    shows_box "$h" "developer.microsoft.com/microsoft-edge/webview2/" TOLVI_LANG=uz_latn -- "$h/$(basename "$program")" ||
      fail "$(basename "$program"): no message box naming the WebView2 runtime"
  fi
fi
echo "win_window: the runtimes' checks${DISPLAY:+, the message box}${program:+ and the program} under Wine"
