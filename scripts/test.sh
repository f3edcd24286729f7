#!/usr/bin/env bash
# Sets up, builds and runs the tests in stages; with no stage named, every
# stage in this order (what CI runs).
#   scripts/test.sh [STAGE...]
#   deps      install what building and testing need (scripts/deps.sh test)
#   layers    includes run only downward through src/LAYERS
#   sanitize  clang build with ASan and UBSan in build-san/: unit and end-to-end tests
#   fuzz      each fuzz target of build-san/ for TOLVI_FUZZ_SECONDS (20) from its corpus
#   release   Release build in build-test/, warnings as errors: every CTest test
#   macos     cross-builds and checks the macOS bundle (build-test/macos/Tolvimar.app)
#   windows   cross-builds the Windows unit tests (and the program once it builds),
#             runs them under Wine and checks the DLLs they import (build-test/windows/)
# A stage builds what it needs of an earlier one itself. Each configuration has
# its own folder; build/ belongs to scripts/run.sh and is never touched here.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(deps layers sanitize fuzz release macos windows)
san_dir=build-san
test_dir=build-test

# Configures dir once with the given options; later runs keep what a developer
# set there and only make sure that warnings stay errors.
werror() {
  if [ -f "$1/build.ninja" ]; then cmake -S . -B "$1" -DTOLVI_WERROR=ON "${@:2}" >/dev/null
  else cmake -S . -B "$1" -G Ninja -DTOLVI_WERROR=ON "${@:2}"; fi
}

# The sources must build with clang as well. That build carries the
# AddressSanitizer and UndefinedBehaviorSanitizer and the coverage the fuzz
# targets need.
san_configure() {
  local san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  werror "$san_dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVI_FUZZ=ON \
    "-DCMAKE_C_FLAGS=$san -fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=$san -fsanitize=fuzzer-no-link" \
    "-DCMAKE_EXE_LINKER_FLAGS=$san"
}

# Release, as users get it: its optimiser meets warnings the others never see.
release_configure() { werror "$test_dir" -DCMAKE_BUILD_TYPE=Release; }

stage_deps() { scripts/deps.sh test; }

# Fails before anything builds.
stage_layers() { scripts/check_layers.sh; }

stage_sanitize() {
  san_configure
  cmake --build "$san_dir"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
    "$san_dir/tolvi_tests" --gtest_brief=1
}

stage_fuzz() {
  san_configure
  cmake --build "$san_dir" --target tolvi_fuzz
  scripts/fuzz.sh "$san_dir" "${TOLVI_FUZZ_SECONDS:-20}"
}

stage_release() {
  release_configure
  cmake --build "$test_dir"
  (cd "$test_dir" && ctest --output-on-failure -j2 --timeout 600)
}

# The bundle is compiled from the release build's generated carried-files
# table and version header, and signed by its machosign.
stage_macos() {
  release_configure
  cmake --build "$test_dir" --target tolvi_carried
  TOLVI_BUILD_DIR=$test_dir scripts/macos.sh
}

# The Windows program as a user meets it, under Wine, beside the Linux build
# whose texts it shares (tests/win_e2e_test.py).
windows_e2e() {
  cmake --build "$test_dir" --target tolvimar-setup
  python3 tests/win_e2e_test.py "$test_dir"
}

# Like the bundle, from the release build's generated files. The program is
# built and smoke-tested once it builds (scripts/windows.sh says why not).
stage_windows() {
  release_configure
  cmake --build "$test_dir" --target tolvi_carried
  TOLVI_BUILD_DIR=$test_dir TOLVI_WERROR=1 scripts/windows.sh
  local out=$test_dir/windows exes
  mapfile -t exes <"$out/built"
  scripts/win_imports.sh "${exes[@]}"
  tests/win_imports_test.sh
  tests/wine_run_test.sh
  scripts/wine_run.sh "$out/tolvi_win_tests.exe" --gtest_brief=1
  if [[ " ${exes[*]} " == *"/tolvimar-setup.exe "* ]]; then
    local version shown
    version=$(sed -n 's/.*kVersion\[\] = "\(.*\)";/\1/p' "$test_dir/gen/base/build_info.h")
    shown=$(scripts/wine_run.sh "$out/tolvimar-setup.exe" --version)
    [[ $shown == *"$version"* ]] || { echo "test.sh: tolvimar-setup.exe --version does not name $version" >&2; return 1; }
    windows_e2e
  fi
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=("${all[@]}")
for s in "${stages[@]}"; do
  [[ " ${all[*]} " == *" $s "* ]] || { echo "test.sh: no stage '$s' (stages: ${all[*]})" >&2; exit 2; }
done
# Stages that build need the packages: unless deps is named, it runs first
# (it is quick once everything is there).
builds=false
for s in "${stages[@]}"; do
  case $s in
    deps) builds=false; break ;;
    sanitize | fuzz | release | macos | windows) builds=true ;;
  esac
done
if $builds; then stage_deps; fi
for s in "${stages[@]}"; do
  echo "== test.sh: $s" >&2
  "stage_$s"
done
