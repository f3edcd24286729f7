#!/usr/bin/env bash
# Sets up, builds and runs tolvimar-setup with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build >&2
scripts/build.sh >&2
exec build/tolvimar-setup "$@"
