#!/usr/bin/env bash
# Sets up, builds and runs tolvimar-setup with the given arguments; only what
# the installer needs is installed and built, never the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build >&2
scripts/build.sh >&2
exec build/tolvimar-setup "$@"
