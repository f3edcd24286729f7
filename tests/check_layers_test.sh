#!/usr/bin/env bash
# The layer check over small trees made here: it must refuse an upward, a
# sideways and a relative include, a folder outside the layers, and a system
# header or a platform switch outside a platform part, and let downward
# includes, parts and tests pass.
set -uo pipefail
check=$(cd "$(dirname "$0")/../scripts" && pwd)/check_layers.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

# tree NAME WANT FILE=LINE...: writes a tree with layers base / lang sys / core.
tree() {
  local name=$1 want=$2 d=$tmp/$1/src
  shift 2
  mkdir -p "$d"/{base,lang,sys,core}
  printf '# layers\nbase\nlang sys\ncore\n' >"$d/LAYERS"
  for pair in "$@"; do
    mkdir -p "$(dirname "$d/${pair%%=*}")"
    printf '%s\n' "${pair#*=}" >>"$d/${pair%%=*}"
  done
  "$check" "$d" >"$tmp/$name.out" 2>&1
  local rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -ne 1 ]; }; then
    echo "$name: wanted $want, got exit $rc:"
    cat "$tmp/$name.out"
    fails=1
  fi
}

tree downward pass 'core/a.cc=#include "base/x.h"' 'core/b.h=#include "lang/y.h"' \
  'lang/c.cc=#include "lang/d.h"' 'sys/e.cc=#include <vector>' 'base/f.h=#include "zlib.h"'
tree test_may_include_anything pass 'base/a_test.cc=#include "core/a.h"'
tree upward fail 'base/a.h=#include "core/a.h"'
tree sideways fail 'lang/a.cc=#include "sys/langtags.h"'
tree circle fail 'lang/a.cc=#include "sys/a.h"' 'sys/b.cc=#include "lang/b.h"'
tree relative fail 'core/a.cc=#include "../base/x.h"'
tree spaced_directive fail 'base/a.cc=  #  include "core/a.h"'
tree part_includes_lower_part pass 'sys_darwin/a.cc=#include "base_darwin/x.h"' 'sys_darwin/b.cc=#include "sys/b.h"' \
  'sys_windows/c.cc=#include "base/y.h"'
tree part_header_outside_part fail 'core/a.cc=#include "sys_darwin/a.h"'
tree other_platform_part fail 'sys_windows/a.cc=#include "base_darwin/x.h"'
tree part_upward fail 'base_windows/a.cc=#include "core/a.h"'
tree unlisted_folder fail 'gui/a.cc=#include "base/a.h"'

# A system header or a platform switch outside a part: one tree each.
n=0
for line in '#include <unistd.h>' '#include <fcntl.h>' '#include <dirent.h>' '#include <sys/stat.h>' \
  '#include <pwd.h>' '#include <spawn.h>' '#include <dlfcn.h>' '#include <termios.h>' '#include <signal.h>' \
  '#include <csignal>' '#include <windows.h>' '#include <Windows.h>' '#include <winhttp.h>' '#include <shlobj.h>' \
  '#include <io.h>' '  #  include <sys/types.h>' '#ifdef _WIN32' '#ifndef __APPLE__' '#if defined(__linux__)' \
  '#elif __MINGW32__' '#if !defined(_WIN32) && X'; do
  n=$((n + 1))
  tree "system_$n" fail "core/a.cc=$line"
  tree "system_in_header_$n" fail "base/a.h=$line"
done
tree system_in_parts pass 'base_darwin/a.cc=#include <unistd.h>' 'base_darwin/b.cc=#ifdef __APPLE__' \
  'sys_windows/c.cc=#include <windows.h>' 'sys_windows/d.h=#if defined(__MINGW32__)'
tree system_in_tests pass 'core/a_test.cc=#include <unistd.h>' 'core/b_test.cc=#ifdef __linux__' \
  'base/test_env.h=#include <pwd.h>'
tree portable_headers pass 'core/a.cc=#include <cerrno>' 'core/b.cc=#include <curl/curl.h>' \
  'core/c.cc=#include <nlohmann/json.hpp>' 'core/d.cc=#if defined(NDEBUG)' 'core/e.cc=// <unistd.h> lies in the part'
exit $fails
