#!/usr/bin/env bash
# Seals a finished Tolvimar.app; nothing in the bundle may change afterwards.
#   scripts/macos-sign.sh APP.app
# By default (any machine): an ad-hoc signature from the project's own signer
# (scripts/machosign.cc, built into the build folder TOLVI_BUILD_DIR, default
# build/), checked by the independent verifier, which must also refuse
# tampered copies.
# With TOLVI_SIGN_IDENTITY naming a Developer ID Application identity in the
# keychain (a Mac with Apple's tools): Apple's codesign signs instead, with the
# hardened runtime and a secure timestamp, inside out; with TOLVI_NOTARY_PROFILE
# naming a notarytool keychain profile as well, the bundle is notarised and
# the ticket stapled to it.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:?usage: macos-sign.sh APP.app}
fail() { echo "macos-sign: $*" >&2; exit 1; }
[[ -f $app/Contents/Info.plist ]] || fail "$app is no finished bundle"

if [[ -n ${TOLVI_SIGN_IDENTITY:-} ]]; then
  command -v codesign >/dev/null || fail "TOLVI_SIGN_IDENTITY is set, but codesign is missing (a Mac with Apple's tools)"
  sign() { codesign --force --timestamp --options runtime --sign "$TOLVI_SIGN_IDENTITY" "$@"; }
  # Nested code first: the bundle's seal records each library's signature.
  for lib in "$app"/Contents/Frameworks/*.dylib; do sign "$lib"; done
  sign "$app"
  codesign --verify --strict --deep --verbose=2 "$app"
  if [[ -n ${TOLVI_NOTARY_PROFILE:-} ]]; then
    zip=$(mktemp -d)/Tolvimar-notarise.zip
    ditto -c -k --keepParent "$app" "$zip"
    xcrun notarytool submit "$zip" --keychain-profile "$TOLVI_NOTARY_PROFILE" --wait
    xcrun stapler staple "$app"
    spctl --assess --type execute --verbose "$app"
  fi
  echo "macos-sign: $app signed by $TOLVI_SIGN_IDENTITY"
  exit 0
fi

build=${TOLVI_BUILD_DIR:-build}
cmake --build "$build" --target machosign >/dev/null ||
  fail "cannot build the signer (machosign needs OpenSSL's libcrypto headers: libssl-dev)"
"$build/machosign" "$app" || fail "signing failed"
python3 tests/verify_bundle.py "$app" || fail "the signature of $app does not verify"
# The verifier must see every kind of tampering, and a second signing must
# change no byte (the signature depends on the bundle alone).
log=$(mktemp)
trap 'rm -f "$log"' EXIT
python3 tests/verify_bundle_test.py "$app" "$build/machosign" >"$log" 2>&1 ||
  { cat "$log" >&2; fail "the verifier's own test failed"; }
echo "macos-sign: $app sealed with an ad-hoc signature; verified, and tampered copies refused"
