#!/usr/bin/env python3
"""Checks the resources of a Windows program, read from the file itself: the
application manifest (asInvoker, the UTF-8 code page, per-monitor DPI
awareness, long paths, the common controls v6, Windows 10 as a supported
system), the version information (product, company, the version given) and
the icon group (the sizes given, each a PNG of its size).

    verify_pe.py PROGRAM.exe VERSION

Prints each fault and exits 1 when there is one."""

import struct
import sys
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_ID = 32512  # IDI_APPLICATION: the icon the webview library gives its window
ICON_SIZES = [16, 24, 32, 48, 64, 256]
WIN10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Fault(Exception):
    pass


def resources(data):
    """{type: {name: bytes}} of the first language of each resource."""
    if data[:2] != b"MZ":
        raise Fault("not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Fault("not a PE file")
    nsect, = struct.unpack_from("<H", data, pe + 6)
    optsize, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    magic, = struct.unpack_from("<H", data, opt)
    dirs = opt + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    sections = []
    for i in range(nsect):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rawsize), rawptr))

    def at(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise Fault(f"RVA {rva:#x} lies in no section")

    if not rsrc_rva or not rsrc_size:
        return {}
    base = at(rsrc_rva)

    def entries(off):
        named, ids = struct.unpack_from("<HH", data, base + off + 12)
        for i in range(named + ids):
            name, child = struct.unpack_from("<II", data, base + off + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), child

    out = {}
    for rtype, tdir in entries(0):
        if rtype is None or not tdir & 0x80000000:
            continue
        for name, ndir in entries(tdir & 0x7FFFFFFF):
            if not ndir & 0x80000000:
                continue
            for _lang, leaf in entries(ndir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                out.setdefault(rtype, {})[name] = data[at(rva):at(rva) + size]
                break
    return out


def check_manifest(text, faults):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        faults.append(f"manifest: not XML ({e})")
        return
    found = lambda tag: [e.text.strip() if e.text else "" for e in root.iter() if e.tag.endswith("}" + tag)]
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        faults.append(f"manifest: execution level {levels}, not asInvoker")
    if found("activeCodePage") != ["UTF-8"]:
        faults.append("manifest: active code page is not UTF-8")
    if found("dpiAwareness") != ["PerMonitorV2"]:
        faults.append("manifest: DPI awareness is not PerMonitorV2")
    if found("longPathAware") != ["true"]:
        faults.append("manifest: not longPathAware")
    if WIN10 not in [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")]:
        faults.append("manifest: Windows 10 is not a supported OS")
    cc = [e for e in root.iter() if e.tag.endswith("}assemblyIdentity")
          and e.get("name") == "Microsoft.Windows.Common-Controls"]
    if not cc or cc[0].get("version") != "6.0.0.0" or cc[0].get("publicKeyToken") != "6595b64144ccf1df":
        faults.append("manifest: no dependency on the common controls 6.0")


def version_strings(blob):
    """The fixed file version (4 numbers) and the StringFileInfo strings."""
    def node(off):
        length, vlen, vtype = struct.unpack_from("<HHH", blob, off)
        end = blob.index(b"\0\0", off + 6)
        while (end - off - 6) % 2:
            end = blob.index(b"\0\0", end + 1)
        key = blob[off + 6:end].decode("utf-16-le")
        val = (end + 2 + 3) & ~3
        vbytes = vlen * 2 if vtype == 1 else vlen
        children = (val + vbytes + 3) & ~3
        return key, length, blob[val:val + vbytes], vtype, children, off + length

    key, length, fixed, _, child, _ = node(0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        raise Fault("version: no VS_VERSION_INFO with a fixed file information")
    ms, ls = struct.unpack_from("<II", fixed, 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}

    def walk(off, end):
        while off < end:
            k, ln, value, vtype, first, nxt = node(off)
            if ln == 0:
                break
            if vtype == 1 and value:
                strings[k] = value.decode("utf-16-le").rstrip("\0")
            if first < nxt:
                walk(first, nxt)
            off = (nxt + 3) & ~3

    walk(child, length)
    return numbers, strings


def check_version(blob, version, faults):
    numbers, strings = version_strings(blob)
    want = tuple(int(n) for n in version.split(".")) + (0,)
    if numbers != want:
        faults.append(f"version: fixed file version {numbers}, not {want}")
    for key, value in [("ProductName", "Tolvimar"), ("CompanyName", "Tolvimar"),
                       ("ProductVersion", version), ("FileVersion", version)]:
        if strings.get(key) != value:
            faults.append(f"version: {key} is {strings.get(key)!r}, not {value!r}")


def check_icon(res, faults):
    group = res.get(RT_GROUP_ICON, {}).get(ICON_ID)
    if group is None:
        faults.append(f"icon: no icon group {ICON_ID}")
        return
    _, kind, count = struct.unpack_from("<HHH", group)
    sizes = []
    for i in range(count):
        w, h, _, _, _, bits, size, rid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        sizes.append(w)
        img = res.get(RT_ICON, {}).get(rid)
        if img is None or len(img) != size:
            faults.append(f"icon: the {w}px image ({rid}) is missing or of another length")
        elif img[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack_from(">II", img, 16) != (w, h):
            faults.append(f"icon: the {w}px image is not a PNG of {w}x{h}")
        if bits != 32:
            faults.append(f"icon: the {w}px image has {bits} bits per pixel, not 32")
    if kind != 1 or sorted(sizes) != ICON_SIZES:
        faults.append(f"icon: sizes {sorted(sizes)}, not {ICON_SIZES}")


def verify(path, version):
    with open(path, "rb") as f:
        data = f.read()
    faults = []
    try:
        res = resources(data)
        manifest = res.get(RT_MANIFEST, {}).get(1)
        if manifest is None:
            faults.append("manifest: none (resource 1 of type 24)")
        else:
            check_manifest(manifest, faults)
        blob = res.get(RT_VERSION, {}).get(1)
        if blob is None:
            faults.append("version: no version information")
        else:
            check_version(blob, version, faults)
        check_icon(res, faults)
    except (Fault, struct.error, ValueError) as e:
        faults.append(str(e))
    return faults


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    faults = verify(sys.argv[1], sys.argv[2])
    for f in faults:
        print(f"{sys.argv[1]}: {f}")
    sys.exit(1 if faults else 0)
