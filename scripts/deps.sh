#!/usr/bin/env bash
# Installs what building and testing need, only what is missing; safe to repeat.
#   deps.sh build   what building and running the installer needs: compiler,
#                   libraries (libzip for the build's extension packer only),
#                   the tools and libraries it calls or loads, npm packages
#   deps.sh test    the above plus the test libraries, clang, the macOS and
#                   Windows cross builds' tools (Wine runs the Windows tests;
#                   its 64-bit loader alone does), the browser, Xvfb and test tools
set -euo pipefail
cd "$(dirname "$0")/.."

pkgs=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev libexpat1-dev libzip-dev nlohmann-json3-dev
      libwebkitgtk-6.0-4 libvulkan1 libarchive13 sqlite3 procps)
if [ "${1:-build}" = test ]; then
  pkgs+=(clang libclang-rt-14-dev libgtest-dev googletest libcpp-httplib-dev libssl-dev libarchive-dev llvm
         chromium xvfb xauth unzip python3 iproute2 libxml2-utils util-linux time hyperfine
         wine64 libz-mingw-w64-dev osslsigncode)
fi
command -v node >/dev/null && command -v npm >/dev/null || pkgs+=(nodejs npm)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lockfile changed since the last install.
if ! cmp -s package-lock.json node_modules/.tolvi-lock 2>/dev/null; then
  npm ci --ignore-scripts --no-audit --no-fund
  cp package-lock.json node_modules/.tolvi-lock
fi
