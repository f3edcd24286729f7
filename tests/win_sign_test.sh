#!/usr/bin/env bash
# The Windows download's packing and signing (scripts/win_package.sh) on a
# tiny program linked with the pinned Zig: unsigned and byte for byte the same
# twice without a certificate; with a throw-away certificate made here (PEM,
# then PKCS#12 with a password), both files carry an Authenticode signature
# whose digest matches the file and whose chain verifies against that
# certificate; a byte changed after signing is caught.
# Usage: tests/win_sign_test.sh ZIG
set -euo pipefail
zig=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

echo 'int main(void) { return 0; }' >tiny.c
"$zig" cc -target x86_64-windows-gnu -O2 -fno-lto -s tiny.c -o tolvimar-setup.exe
rm -f ./*.lib ./*.pdb
files="libwebview.dll tolvimar-setup.exe"

# Unpacks OUT's zip into OUT/u and checks that it holds exactly the two files.
unpack() {
  local out=$1
  rm -rf "$out/u"
  unzip -q "$out/Tolvimar-1.2.1-windows-x64.zip" -d "$out/u"
  [[ $(cd "$out/u" && ls -A | sort | xargs) == "$files" ]] || fail "$out: the zip holds $(ls -A "$out/u")"
  (cd "$out" && sha256sum --quiet -c Tolvimar-1.2.1-windows-x64.zip.sha256) || fail "$out: .sha256 does not match"
}

# Without a certificate: unsigned, and the same bytes from a second run.
for run in a b; do
  env -u TOLVI_SIGN_CERT -u TOLVI_SIGN_KEY -u TOLVI_SIGN_PKCS12 \
    "$root/scripts/win_package.sh" "plain-$run" 1.2.1 tolvimar-setup.exe >/dev/null
done
cmp plain-a/Tolvimar-1.2.1-windows-x64.zip plain-b/Tolvimar-1.2.1-windows-x64.zip ||
  fail "two unsigned packs differ"
unpack plain-a
for f in $files; do
  if osslsigncode verify -in "plain-a/u/$f" >verify.log 2>&1; then fail "unsigned $f verifies"; fi
  grep -q "No signature found" verify.log || fail "unsigned $f: $(tail -n3 verify.log)"
done

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Tolvimar test signer" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" 2>/dev/null
openssl pkcs12 -export -in cert.pem -inkey key.pem -out signer.p12 -passout pass:throw-away-pw 2>/dev/null

# The signature is there, the digest it signs is the file's, and the chain ends
# in the certificate made above (a self-signed one verifies only against itself).
verify_signed() {
  local f=$1
  osslsigncode verify -in "$f" -CAfile cert.pem >verify.log 2>&1 || fail "$f: $(grep -i 'error\|fail' verify.log | head -n3)"
  grep -q "Subject: /CN=Tolvimar test signer" verify.log || fail "$f: another signer"
  grep -q "Signature verification: ok" verify.log || fail "$f: the signature does not verify"
  cur=$(sed -n 's/^Current message digest *: *//p' verify.log | head -n1)
  calc=$(sed -n 's/^Calculated message digest *: *//p' verify.log | head -n1)
  [[ -n $cur && $cur == "$calc" ]] || fail "$f: signed digest $cur, file's $calc"
}

TOLVI_SIGN_CERT=cert.pem TOLVI_SIGN_KEY=key.pem "$root/scripts/win_package.sh" pem 1.2.1 tolvimar-setup.exe >/dev/null
unpack pem
for f in $files; do verify_signed "pem/u/$f"; done

TOLVI_SIGN_PKCS12=signer.p12 TOLVI_SIGN_PASSWORD=throw-away-pw \
  "$root/scripts/win_package.sh" p12 1.2.1 tolvimar-setup.exe >/dev/null
unpack p12
for f in $files; do verify_signed "p12/u/$f"; done

# A byte of the program changed after signing: the digest no longer matches.
python3 - pem/u/tolvimar-setup.exe <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
b[0x400] ^= 1  # in the first section, past the headers the digest skips in part
open(p, "wb").write(b)
PY
if osslsigncode verify -in pem/u/tolvimar-setup.exe -CAfile cert.pem >verify.log 2>&1; then
  fail "a changed program still verifies"
fi
echo "win_sign: unsigned without a certificate, signed and verified with PEM and PKCS#12, a change caught"
