#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# The sources must build with clang as well; its own unit-test binary runs too.
[ -f build-clang/build.ninja ] ||
  cmake -S . -B build-clang -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang
build-clang/tolvi_tests --gtest_brief=1
scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 600
