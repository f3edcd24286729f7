#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time from its seed corpus.
#   fuzz.sh BUILD_DIR [SECONDS]
# New inputs go to BUILD_DIR/fuzz-work, crashes to BUILD_DIR/fuzz-crash; a
# crash fails the run and belongs in the seed corpus as a regression case.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 secs=${2:-20}
mkdir -p "$build/fuzz-crash"
for t in package manifest options format newlatin version setupjson; do
  mkdir -p "$build/fuzz-work/$t"
  echo "fuzz: $t for ${secs}s"
  "$build/fuzz/${t}_fuzz" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=0 -artifact_prefix="$build/fuzz-crash/$t-" \
    "$build/fuzz-work/$t" "fuzz/corpus/$t" 2>"$build/fuzz-work/$t.log" ||
    { tail -50 "$build/fuzz-work/$t.log"; exit 1; }
  grep -E '^(Done|#[0-9]+ *DONE)' "$build/fuzz-work/$t.log" | tail -1 || true
done
