#!/usr/bin/env bash
# Makes C:\links in the Wine prefix H (scripts/wine_run.sh --new) for the
# Windows part's link tests (src/base_windows/files_test.cc): target\f and
# target\sub, an empty real\, and the unix links dirlink (to target) and
# filelink (to target/f), which Wine shows as links of its own. Owned by the
# prefix's user, as the tests' own files are.
set -euo pipefail
h=${1:?usage: win_links_fixture.sh H}
links=$h/.wine/drive_c/links
rm -rf "$links"
mkdir -p "$links/target/sub" "$links/real"
printf 'secret\n' >"$links/target/f"
ln -s target "$links/dirlink"
ln -s target/f "$links/filelink"
chown -hR "$(stat -c %u:%g "$h/.wine")" "$links"
