#!/usr/bin/env bash
# Sets up, builds and runs every test, then cross-builds and checks the macOS bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# Includes run only downward through the layers: fail before anything builds.
scripts/check_layers.sh
# The project's own builds treat warnings as errors.
werror() {
  if [ -f "$1/build.ninja" ]; then cmake -S . -B "$1" -DTOLVI_WERROR=ON "${@:2}" >/dev/null
  else cmake -S . -B "$1" -G Ninja -DTOLVI_WERROR=ON "${@:2}"; fi
}
# The sources must build with clang as well; its own unit-test binary runs too.
werror build-clang -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang
build-clang/tolvi_tests --gtest_brief=1
werror build
scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 600)
scripts/macos.sh
