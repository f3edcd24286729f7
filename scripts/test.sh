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
# The sources must build with clang as well. That build carries the
# AddressSanitizer and UndefinedBehaviorSanitizer and the coverage the fuzz
# targets need; its unit and end-to-end tests run, then each fuzz target for
# a bounded time from its seed corpus.
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
werror build-san -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVI_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$san -fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=$san -fsanitize=fuzzer-no-link" \
  "-DCMAKE_EXE_LINKER_FLAGS=$san"
cmake --build build-san
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 build-san/tolvi_tests --gtest_brief=1
scripts/fuzz.sh build-san "${TOLVI_FUZZ_SECONDS:-20}"
# Release, as users get it: its optimiser meets warnings the others never see.
werror build -DCMAKE_BUILD_TYPE=Release
scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 600)
scripts/macos.sh
