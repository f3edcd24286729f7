#!/usr/bin/env bash
# The Windows download: OUTDIR/Tolvimar-VERSION-windows-x64.zip holding the
# programs given and the webview library, with its .sha256. Deterministic
# (entries sorted, every time fixed) unless the files are signed.
# Usage: scripts/win_package.sh OUTDIR VERSION PROGRAM.exe...
#
# Signing (osslsigncode, Authenticode SHA-256), when the environment gives a
# certificate, of every program and of libwebview.dll before they are packed:
#   TOLVI_SIGN_CERT and TOLVI_SIGN_KEY   PEM certificate (chain) and private key
#   TOLVI_SIGN_PKCS12                    or a PKCS#12 file instead of the two
#   TOLVI_SIGN_PASSWORD                  the key's or the PKCS#12 file's password, if any
#   TOLVI_SIGN_TIMESTAMP                 an RFC 3161 time-stamp server's URL, if any
# Without one the files stay unsigned.
set -euo pipefail
fail() { echo "win_package: $*" >&2; exit 1; }
[ $# -ge 3 ] || { echo "usage: $0 OUTDIR VERSION PROGRAM.exe..." >&2; exit 2; }
# Every path given is taken from where the script was called.
out=$(realpath -m "$1")
version=$2
shift 2
programs=()
for f in "$@"; do programs+=("$(realpath -m "$f")"); done
for v in TOLVI_SIGN_CERT TOLVI_SIGN_KEY TOLVI_SIGN_PKCS12; do
  [ -z "${!v:-}" ] || export "$v=$(realpath -m "${!v}")"
done
cd "$(dirname "$0")/.."
dll=node_modules/webview-bun/build/libwebview.dll
[ -f "$dll" ] || fail "no $dll (npm ci)"
mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

names=()
for f in "${programs[@]}" "$dll"; do
  [ -f "$f" ] || fail "no $f"
  n=$(basename "$f")
  [ -e "$stage/$n" ] && fail "two files named $n"
  cp "$f" "$stage/$n"
  names+=("$n")
done

sign=()
if [ -n "${TOLVI_SIGN_PKCS12:-}" ]; then
  sign=(-pkcs12 "$TOLVI_SIGN_PKCS12")
elif [ -n "${TOLVI_SIGN_CERT:-}" ] || [ -n "${TOLVI_SIGN_KEY:-}" ]; then
  [ -n "${TOLVI_SIGN_CERT:-}" ] && [ -n "${TOLVI_SIGN_KEY:-}" ] || fail "TOLVI_SIGN_CERT and TOLVI_SIGN_KEY go together"
  sign=(-certs "$TOLVI_SIGN_CERT" -key "$TOLVI_SIGN_KEY")
fi
if [ ${#sign[@]} -gt 0 ]; then
  # The password through a file only the signer reads, never on a command line.
  if [ -n "${TOLVI_SIGN_PASSWORD:-}" ]; then
    (umask 077 && printf %s "$TOLVI_SIGN_PASSWORD" >"$stage/.pass")
    sign+=(-readpass "$stage/.pass")
  fi
  [ -z "${TOLVI_SIGN_TIMESTAMP:-}" ] || sign+=(-ts "$TOLVI_SIGN_TIMESTAMP")
  for n in "${names[@]}"; do
    osslsigncode sign "${sign[@]}" -h sha256 -n Tolvimar -i https://tolvimar.uz \
      -in "$stage/$n" -out "$stage/$n.signed" >/dev/null || fail "signing $n failed"
    mv "$stage/$n.signed" "$stage/$n"
  done
  rm -f "$stage/.pass"
  echo "win_package: signed ${names[*]}"
fi

zip_name=Tolvimar-$version-windows-x64.zip
zip=$out/$zip_name
rm -f "$zip" "$zip.sha256"
python3 - "$stage" "$zip" "${names[@]}" <<'PY'
import os, sys, zipfile
stage, dest, names = sys.argv[1], sys.argv[2], sys.argv[3:]
when = (2026, 1, 1, 0, 0, 0)  # every entry's time, so the bytes depend on the content alone
with zipfile.ZipFile(dest + ".new", "w") as z:
    for name in sorted(names):
        info = zipfile.ZipInfo(name, when)
        info.create_system = 0  # MS-DOS: Windows' own unpacker reads the attributes
        info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE: a plain file
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
os.replace(dest + ".new", dest)
PY
(cd "$out" && sha256sum "$zip_name" >"$zip_name.sha256")

# Unpacked, the download is the files packed and nothing else.
unpacked=$(mktemp -d)
trap 'rm -rf "$stage" "$unpacked"' EXIT
unzip -q "$zip" -d "$unpacked" || fail "$zip_name does not unpack"
diff -r "$stage" "$unpacked" >&2 || fail "$zip_name unpacks to other files than were packed"
(cd "$out" && sha256sum --quiet -c "$zip_name.sha256") || fail "$zip_name.sha256 does not match"
echo "win_package: $zip ($(cut -c1-16 "$zip.sha256")…): $(printf '%s ' "${names[@]}")"
