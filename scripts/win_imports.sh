#!/usr/bin/env bash
# Lists the DLLs each Windows executable imports (delay-loaded ones too) and
# fails if one is not among those every Windows 10 carries: the program must
# start on a bare system, with nothing installed beside it.
#   scripts/win_imports.sh EXE...
set -euo pipefail

# Lower case, as Windows compares DLL names. api-ms-win-* are the system's
# API sets, resolved by the loader itself.
allowed=(kernel32 kernelbase advapi32 user32 gdi32 shell32 shlwapi ole32 oleaut32 winhttp xmllite
         bcrypt msvcrt ntdll userenv version ws2_32 crypt32 comctl32 comdlg32 wtsapi32 rpcrt4 secur32
         uxtheme dwmapi psapi)

readobj=$(command -v llvm-readobj 2>/dev/null ||
          ls -d /usr/lib/llvm-*/bin/llvm-readobj 2>/dev/null | sort -V | tail -n1 | grep .) ||
  { echo "win_imports: llvm-readobj not found (Debian package llvm)" >&2; exit 1; }
[[ $# -gt 0 ]] || { echo "usage: scripts/win_imports.sh EXE..." >&2; exit 2; }

bad=0
for exe in "$@"; do
  heads=$("$readobj" --coff-imports "$exe") || { echo "win_imports: cannot read $exe" >&2; exit 1; }
  mapfile -t dlls < <(awk '/^(Import|DelayImport) \{/ {i=1; next} i && $1 == "Name:" {print tolower($2); i=0}' \
                      <<<"$heads" | sort -u)
  [[ ${#dlls[@]} -gt 0 ]] || { echo "win_imports: ${exe##*/} imports nothing (not a Windows executable?)" >&2; exit 1; }
  strangers=()
  for d in "${dlls[@]}"; do
    n=${d%.dll}
    [[ $n == api-ms-win-* || " ${allowed[*]} " == *" $n "* ]] || strangers+=("$d")
  done
  echo "${exe##*/}: ${dlls[*]}"
  if [[ ${#strangers[@]} -gt 0 ]]; then
    echo "win_imports: ${exe##*/} needs ${strangers[*]}, which a Windows 10 need not carry" >&2
    bad=1
  fi
done
exit $bad
