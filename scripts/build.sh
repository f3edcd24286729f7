#!/usr/bin/env bash
# Configures build/ once (Release, without the tests) and builds the installer
# alone, build/tolvimar-setup, with the carried files it is made of.
#   scripts/build.sh [CMAKE_OPTION...]   options for the first configuration only
# scripts/test.sh builds the tests in folders of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVI_TESTS=OFF "$@"
cmake --build build --target tolvimar-setup
