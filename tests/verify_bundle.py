#!/usr/bin/env python3
"""Checks the ad-hoc code signature of a macOS application bundle on any
machine, from Apple's published formats alone (the kernel's cs_blobs.h, the
Mach-O headers, the bundle resource rules), without the signer's code.

    verify_bundle.py APP.app

Every slice of the main executable and of every nested Mach-O file is parsed;
every code page and every special slot is hashed again; CodeResources must
seal every file of the bundle that Apple's rules seal, with the right hash,
and name each nested file by its cdhash; nothing but Contents may lie at the
bundle's root. Exits 1 naming every mismatch."""

import base64
import hashlib
import os
import plistlib
import re
import struct
import sys
from xml.parsers.expat import ExpatError

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
MH_EXECUTE = 2
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSMAGIC_REQUIREMENTS = 0xFADE0C01
CSMAGIC_BLOBWRAPPER = 0xFADE0B01
CSSLOT_CODEDIRECTORY = 0
CSSLOT_INFOSLOT = 1
CSSLOT_REQUIREMENTS = 2
CSSLOT_RESOURCEDIR = 3
CSSLOT_SIGNATURESLOT = 0x10000
CS_ADHOC = 0x2
CS_LINKER_SIGNED = 0x20000
CS_HASHTYPE_SHA256 = 2
CS_EXECSEG_MAIN_BINARY = 0x1
CPU_NAMES = {0x01000007: "x86_64", 0x0100000C: "arm64"}

# Files Apple never lists in CodeResources, relative to Contents/ (besides the
# main executable): the seal itself, what the main signature's special slots
# bind, and Finder litter.
OMITTED = re.compile(r"^(_CodeSignature/|Info\.plist$|PkgInfo$)|(^|/)\.DS_Store$")
NESTED = re.compile(
    r"^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|"
    r"Library/(Automator|Spotlight|LoginItems))/")


# Apple's standard resource rules, which a verifier on a Mac reads back from
# CodeResources itself: other rules would seal other files.
def _w(weight, **flags):
    return dict(flags, weight=float(weight))


RULES = {
    "^Resources/": True,
    r"^Resources/.*\.lproj/": _w(1000, optional=True),
    r"^Resources/.*\.lproj/locversion.plist$": _w(1100, omit=True),
    r"^Resources/Base\.lproj/": _w(1010),
    "^version.plist$": True,
}
RULES2 = {
    r".*\.dSYM($|/)": _w(11),
    r"^(.*/)?\.DS_Store$": _w(2000, omit=True),
    NESTED.pattern: _w(10, nested=True),
    "^.*": True,
    r"^Info\.plist$": _w(20, omit=True),
    "^PkgInfo$": _w(20, omit=True),
    "^Resources/": _w(20),
    r"^Resources/.*\.lproj/": _w(1000, optional=True),
    r"^Resources/.*\.lproj/locversion.plist$": _w(1100, omit=True),
    r"^Resources/Base\.lproj/": _w(1010),
    "^[^/]+$": _w(10, nested=True),
    r"^embedded\.provisionprofile$": _w(20),
    r"^version\.plist$": _w(20),
}


class Report:
    def __init__(self):
        self.problems = []

    def bad(self, where, what):
        self.problems.append(f"{where}: {what}")


def slices(data):
    """(arch name, offset, bytes) for each slice of a thin or universal file."""
    if len(data) >= 4 and struct.unpack_from("<I", data)[0] == MH_MAGIC_64:
        cpu = struct.unpack_from("<I", data, 4)[0]
        return [(CPU_NAMES.get(cpu, hex(cpu)), 0, data)], None
    magic, n = struct.unpack_from(">II", data)
    if magic != FAT_MAGIC:
        return None, "not a Mach-O file"
    out, spans = [], []
    for i in range(n):
        cpu, _sub, off, size, align = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        name = CPU_NAMES.get(cpu, hex(cpu))
        if off % (1 << align):
            return None, f"{name} slice at {off} is not aligned to 2^{align}"
        if off + size > len(data) or off < 8 + 20 * n:
            return None, f"{name} slice lies outside the file"
        spans.append((off, off + size, name))
        out.append((name, off, data[off:off + size]))
    spans.sort()
    for (_a, end, n1), (start, _b, n2) in zip(spans, spans[1:]):
        if start < end:
            return None, f"slices {n1} and {n2} overlap"
    return out, None


def load_commands(m):
    ncmds, sizeofcmds = struct.unpack_from("<II", m, 16)
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", m, at)
        yield cmd, at, size
        at += size
    if at != 32 + sizeofcmds:
        raise ValueError("load commands do not fill sizeofcmds")


def check_slice(rep, where, m, ident, main, special):
    """Checks one thin slice; returns its cdhash (20 bytes) or None."""
    if struct.unpack_from("<I", m)[0] != MH_MAGIC_64:
        rep.bad(where, "not a 64-bit Mach-O slice")
        return None
    filetype = struct.unpack_from("<I", m, 12)[0]
    segs, sig = {}, None
    for cmd, at, _size in load_commands(m):
        if cmd == LC_SEGMENT_64:
            name = m[at + 8:at + 24].rstrip(b"\0").decode()
            segs[name] = struct.unpack_from("<QQQQ", m, at + 24)  # vmaddr vmsize fileoff filesize
        elif cmd == LC_CODE_SIGNATURE:
            if sig is not None:
                rep.bad(where, "two LC_CODE_SIGNATURE commands")
            sig = struct.unpack_from("<II", m, at + 8)
    if sig is None:
        rep.bad(where, "no LC_CODE_SIGNATURE (unsigned)")
        return None
    dataoff, datasize = sig
    text, link = segs.get("__TEXT"), segs.get("__LINKEDIT")
    if text is None or link is None:
        rep.bad(where, "no __TEXT or __LINKEDIT segment")
        return None
    if dataoff % 16:
        rep.bad(where, f"signature offset {dataoff} not 16-byte aligned")
    if not (link[2] <= dataoff and dataoff + datasize == link[2] + link[3]):
        rep.bad(where, "__LINKEDIT does not end exactly with the signature")
    if link[1] < link[3]:
        rep.bad(where, "__LINKEDIT's vmsize is smaller than its filesize")
    if dataoff + datasize != len(m):
        rep.bad(where, f"slice is {len(m)} bytes, the signature ends at {dataoff + datasize}")
    blob = m[dataoff:dataoff + datasize]
    magic, length, count = struct.unpack_from(">III", blob)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE or length > datasize:
        rep.bad(where, f"no embedded signature SuperBlob (magic {magic:#x})")
        return None
    index = {}
    for i in range(count):
        typ, off = struct.unpack_from(">II", blob, 12 + 8 * i)
        bmagic, blen = struct.unpack_from(">II", blob, off)
        if off + blen > length:
            rep.bad(where, f"blob in slot {typ:#x} runs past the SuperBlob")
            return None
        index[typ] = (bmagic, blob[off:off + blen])
    for slot, want in ((CSSLOT_CODEDIRECTORY, CSMAGIC_CODEDIRECTORY),
                       (CSSLOT_REQUIREMENTS, CSMAGIC_REQUIREMENTS),
                       (CSSLOT_SIGNATURESLOT, CSMAGIC_BLOBWRAPPER)):
        if slot not in index or index[slot][0] != want:
            rep.bad(where, f"slot {slot:#x} does not hold blob {want:#x}")
            if slot == CSSLOT_CODEDIRECTORY:
                return None
            index[slot] = (want, None)
    if index[CSSLOT_SIGNATURESLOT][1] not in (None, struct.pack(">II", CSMAGIC_BLOBWRAPPER, 8)):
        rep.bad(where, "the CMS wrapper is not empty, yet the code claims to be ad-hoc")
    cd = index[CSSLOT_CODEDIRECTORY][1]
    (_m, _l, version, flags, hash_off, ident_off, n_special, n_code, code_limit,
     hash_size, hash_type, _platform, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", cd)
    if version < 0x20400:
        rep.bad(where, f"code directory version {version:#x} has no executable segment")
        return None
    exec_base, exec_limit, exec_flags = struct.unpack_from(">QQQ", cd, 64)
    if not flags & CS_ADHOC:
        rep.bad(where, f"flags {flags:#x} lack the ad-hoc flag")
    if flags & CS_LINKER_SIGNED:
        rep.bad(where, "still only the linker's signature (linker-signed flag)")
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32 or page_shift != 12:
        rep.bad(where, "not SHA-256 over 4096-byte pages")
        return None
    got_ident = cd[ident_off:cd.index(b"\0", ident_off)].decode()
    if got_ident != ident:
        rep.bad(where, f"identifier {got_ident!r}, expected {ident!r}")
    if code_limit != dataoff:
        rep.bad(where, f"code limit {code_limit} is not the signature offset {dataoff}")
    if (exec_base, exec_limit) != (text[2], text[3]):
        rep.bad(where, "executable segment fields do not describe __TEXT")
    want_main = CS_EXECSEG_MAIN_BINARY if main and filetype == MH_EXECUTE else 0
    if exec_flags & CS_EXECSEG_MAIN_BINARY != want_main:
        rep.bad(where, f"main-binary flag {exec_flags & 1}, expected {want_main}")
    pages = (code_limit + 4095) // 4096
    if n_code != pages:
        rep.bad(where, f"{n_code} page hashes for {pages} pages")
    for p in range(min(n_code, pages)):
        got = cd[hash_off + 32 * p:hash_off + 32 * (p + 1)]
        if hashlib.sha256(m[4096 * p:min(4096 * (p + 1), code_limit)]).digest() != got:
            rep.bad(where, f"page {p} (file offset {4096 * p}) does not match its hash")
    want = dict(special)
    reqs = index[CSSLOT_REQUIREMENTS][1]
    want[CSSLOT_REQUIREMENTS] = hashlib.sha256(reqs).digest() if reqs else None
    for slot in range(1, max(n_special, max(want)) + 1):
        got = cd[hash_off - 32 * slot:hash_off - 32 * (slot - 1)] if slot <= n_special else None
        exp = want.get(slot)
        if exp is None:
            if got not in (None, bytes(32)):
                rep.bad(where, f"special slot {slot} binds something unexpected")
        elif got != exp:
            rep.bad(where, f"special slot {slot} does not match ({SLOT_NAMES.get(slot, slot)})")
    return hashlib.sha256(cd).digest()[:20]


SLOT_NAMES = {CSSLOT_INFOSLOT: "Info.plist", CSSLOT_REQUIREMENTS: "requirements",
              CSSLOT_RESOURCEDIR: "CodeResources"}


def check_code(rep, path, rel, ident, main, special):
    """Checks every slice of one Mach-O file; returns {arch: cdhash}."""
    with open(path, "rb") as f:
        data = f.read()
    parts, err = slices(data)
    if err:
        rep.bad(rel, err)
        return {}
    out = {}
    for name, _off, m in parts:
        try:
            h = check_slice(rep, f"{rel} ({name})", m, ident, main, special)
        except (struct.error, ValueError, UnicodeDecodeError) as e:
            rep.bad(f"{rel} ({name})", f"unreadable: {e}")
            h = None
        if h is not None:
            out[name] = h
    return out


def sealed_files(contents, exe_rel):
    for root, dirs, files in os.walk(contents):
        dirs.sort()
        for f in sorted(files):
            rel = os.path.relpath(os.path.join(root, f), contents).replace(os.sep, "/")
            if rel != exe_rel and not OMITTED.search(rel):
                yield rel


def verify(app):
    rep = Report()
    # Nothing seals what lies beside Contents: a Mac calls such a bundle damaged.
    top = os.path.basename(os.path.normpath(app))
    try:
        for name in sorted(os.listdir(app)):
            if name != "Contents":
                rep.bad(f"{top}/{name}", "beside Contents at the bundle's root, where nothing may be")
    except OSError as e:
        return [f"{top}: unreadable: {e}"]
    contents = os.path.join(app, "Contents")
    try:
        with open(os.path.join(contents, "Info.plist"), "rb") as f:
            info_bytes = f.read()
        info = plistlib.loads(info_bytes)
    except (OSError, plistlib.InvalidFileException, ExpatError, ValueError) as e:
        return rep.problems + [f"Info.plist: missing or unreadable: {e}"]
    exe_rel = "MacOS/" + info["CFBundleExecutable"]
    res_path = os.path.join(contents, "_CodeSignature", "CodeResources")
    res_bytes, res = None, {}
    try:
        with open(res_path, "rb") as f:
            res_bytes = f.read()
        res = plistlib.loads(res_bytes)
    except (OSError, plistlib.InvalidFileException, ExpatError, ValueError) as e:
        rep.bad("_CodeSignature/CodeResources", f"missing or unreadable: {e}")
    for key in ("files", "files2", "rules", "rules2"):
        if res_bytes is not None and not isinstance(res.get(key), dict):
            rep.bad("CodeResources", f"no {key} dictionary")
    for key, want in (("rules", RULES), ("rules2", RULES2)):
        if res_bytes is not None and res.get(key) != want:
            rep.bad("CodeResources", f"{key} are not Apple's standard rules")
    files, files2 = res.get("files", {}), res.get("files2", {})

    seen = set()
    for rel in sealed_files(contents, exe_rel):
        seen.add(rel)
        path = os.path.join(contents, rel)
        with open(path, "rb") as f:
            data = f.read()
        entry = files2.get(rel)
        if entry is None:
            rep.bad(rel, "not sealed in CodeResources files2")
        if NESTED.search(rel):
            stem = os.path.splitext(os.path.basename(rel))[0]
            hashes = check_code(rep, path, rel, stem, False, {})
            if not hashes or entry is None:
                continue
            ordered = sorted(hashes.values())
            if entry.get("cdhash") not in hashes.values():
                rep.bad(rel, "CodeResources records a cdhash that none of its slices has")
            requirement = " or ".join(f'cdhash H"{h.hex()}"' for h in ordered)
            if entry.get("requirement") != requirement:
                rep.bad(rel, f"designated requirement {entry.get('requirement')!r}, "
                             f"expected {requirement!r}")
        elif entry is not None and entry.get("hash2") != hashlib.sha256(data).digest():
            rep.bad(rel, "content does not match its hash2 in CodeResources")
        if rel.startswith("Resources/") and not NESTED.search(rel):
            old = files.get(rel)
            old = old.get("hash") if isinstance(old, dict) else old
            if old != hashlib.sha1(data).digest():
                rep.bad(rel, "content does not match its hash in CodeResources files")
    for rel in sorted(set(files2) - seen):
        rep.bad(rel, "sealed in CodeResources but missing from the bundle")
    for rel in sorted(set(files) - seen):
        rep.bad(rel, "listed in CodeResources files but missing from the bundle")

    special = {CSSLOT_INFOSLOT: hashlib.sha256(info_bytes).digest(),
               CSSLOT_RESOURCEDIR: hashlib.sha256(res_bytes or b"").digest()}
    check_code(rep, os.path.join(contents, exe_rel), exe_rel,
               info["CFBundleIdentifier"], True, special)
    return rep.problems


def main(argv):
    if len(argv) != 2:
        print("usage: verify_bundle.py APP.app", file=sys.stderr)
        return 2
    problems = verify(argv[1])
    for p in problems:
        print(f"verify_bundle: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
