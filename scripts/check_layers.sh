#!/usr/bin/env bash
# Fails on an include that runs upward or sideways across the layers of
# src/LAYERS: code in a folder may include its own folder and the folders of
# lower lines only, so no two folders can include each other, directly or in
# a circle. Tests (*_test.cc) may include anything. A platform part
# (NAME_darwin, NAME_windows) has NAME's place; its headers are for the parts
# of its own platform alone, and only a part includes a system header or
# switches on the platform (test helpers, test_*.h, may too).
# Usage: scripts/check_layers.sh [source folder, default src]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
[ -f "$src/LAYERS" ] || { echo "check_layers: no $src/LAYERS" >&2; exit 2; }

declare -A rank
n=0
while read -r line; do
  line=${line%%#*}
  [ -n "${line//[[:space:]]/}" ] || continue
  for f in $line; do rank[$f]=$n; done
  n=$((n + 1))
done <"$src/LAYERS"

bad=0
# The system's own headers, which only a platform part includes.
sys_header='^(unistd|fcntl|dirent|pwd|grp|spawn|dlfcn|termios|signal|poll|netdb|libproc|io|direct|process|windows|winhttp|winsock2|ws2tcpip|shlobj|shellapi|shlwapi|objbase|knownfolders|xmllite|bcrypt|tlhelp32)\.h$|^(sys|mach|arpa|netinet)/|^csignal$'
platform_macro='(_WIN32|_WIN64|__APPLE__|__linux__|__MINGW32__|__MINGW64__)'
# The folder a part belongs to, and the part's platform ("" for a folder).
owner() { local f=$1; case $f in *_darwin | *_windows) echo "${f%_*}" ;; *) echo "$f" ;; esac; }
platform() { case $1 in *_darwin) echo darwin ;; *_windows) echo windows ;; *) echo "" ;; esac; }

for dir in "$src"/*/; do
  part=$(basename "$dir")
  y=$(owner "$part")
  yp=$(platform "$part")
  if [ -z "${rank[$y]+x}" ]; then
    echo "src/$part: folder in no layer of src/LAYERS"
    bad=1
    continue
  fi
  while IFS= read -r -d '' file; do
    case $file in *_test.cc) continue ;; esac
    # Test helpers may reach the system as the tests do.
    portable=false
    [ -n "$yp" ] || case $(basename "$file") in test_*.h) ;; *) portable=true ;; esac
    lineno=0
    while IFS= read -r text; do
      lineno=$((lineno + 1))
      rel=${file#"$src"/}
      if $portable; then
        hdr=""
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]] && hdr=${BASH_REMATCH[1]}
        # Lowered first: <Windows.h> is <windows.h>.
        if [ -n "$hdr" ] && [[ ${hdr,,} =~ $sys_header ]]; then
          echo "src/$rel:$lineno: <$hdr>: only a platform part includes a system header"
          bad=1
          continue
        fi
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)[[:space:]].*$platform_macro ]]; then
          echo "src/$rel:$lineno: only a platform part switches on the platform"
          bad=1
          continue
        fi
      fi
      [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]] || continue
      inc=${BASH_REMATCH[1]}
      if [[ $inc == ../* || $inc == ./* ]]; then
        echo "src/$rel:$lineno: relative include \"$inc\""
        bad=1
        continue
      fi
      [[ $inc == */* ]] || continue
      xpart=${inc%%/*}
      x=$(owner "$xpart")
      xp=$(platform "$xpart")
      if [ -n "$xp" ] && [ "$xp" != "$yp" ]; then
        echo "src/$rel:$lineno: \"$inc\": only a $xp part may include a $xp part's header"
        bad=1
        continue
      fi
      [ "$x" != "$y" ] || continue
      if [ -z "${rank[$x]+x}" ]; then
        [ -d "$src/$x" ] || continue  # not a source folder: a library's header
        echo "src/$rel:$lineno: \"$inc\": src/$x is in no layer"
        bad=1
      elif [ "${rank[$x]}" -ge "${rank[$y]}" ]; then
        echo "src/$rel:$lineno: \"$inc\": $y may not include $x (not a lower layer)"
        bad=1
      fi
    done <"$file"
  done < <(find "$dir" -type f \( -name '*.cc' -o -name '*.h' -o -name '*.mm' -o -name '*.in' \) -print0)
done
exit $bad
