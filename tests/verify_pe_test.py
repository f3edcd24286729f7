#!/usr/bin/env python3
"""Shows that scripts/win_resources.sh gives a program every resource that
verify_pe.py asks for, and that verify_pe.py refuses a program without them or
with a manifest that lacks one setting, naming what is missing. The programs
are tiny ones linked at test time with the pinned Zig.

    verify_pe_test.py ZIG"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import verify_pe  # noqa: E402

ROOT = os.path.dirname(here)
VERSION = "1.2.1"


def link(zig, work, name, obj=None):
    src = os.path.join(work, "tiny.c")
    with open(src, "w") as f:
        f.write("int main(void) { return 0; }\n")
    exe = os.path.join(work, name)
    cmd = [zig, "cc", "-target", "x86_64-windows-gnu", "-O2", "-fno-lto", "-s", src, "-o", exe]
    subprocess.run(cmd + ([obj] if obj else []), check=True, cwd=work)
    return exe


def rebuild(res, manifest_edit):
    """resources.obj again from res/, after one change to the manifest."""
    path = os.path.join(res, "tolvimar.manifest")
    with open(path) as f:
        text = f.read()
    changed = manifest_edit(text)
    assert changed != text, "the edit changed nothing"
    with open(path, "w") as f:
        f.write(changed)
    rc = shutil.which("llvm-rc") or shutil.which("llvm-rc-14")
    cvtres = shutil.which("llvm-cvtres") or shutil.which("llvm-cvtres-14")
    subprocess.run([rc, "-no-preprocess", "-fo", os.path.join(res, "tolvimar.res"),
                    os.path.join(res, "tolvimar.rc")], check=True)
    obj = os.path.join(res, "resources.obj")
    subprocess.run([cvtres, "-machine:x64", "-timestamp:0", "-out:" + obj,
                    os.path.join(res, "tolvimar.res")], check=True, stdout=subprocess.DEVNULL)
    return obj


def drop(pattern):
    return lambda text: re.sub(pattern, "", text, flags=re.S)


# Each manifest setting, taken out, and the fault that must name it.
MANIFEST_CASES = [
    ("asInvoker", lambda t: t.replace('level="asInvoker"', 'level="requireAdministrator"'), "execution level"),
    ("code page", drop(r"<activeCodePage[^>]*>UTF-8</activeCodePage>"), "code page"),
    ("DPI", drop(r"<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>"), "DPI awareness"),
    ("long paths", drop(r"<longPathAware[^>]*>true</longPathAware>"), "longPathAware"),
    ("controls", drop(r"<dependency>.*</dependency>"), "common controls"),
    ("Windows 10", drop(r"<supportedOS [^>]*/>"), "Windows 10"),
]


def main():
    zig = sys.argv[1]
    failed = []

    def expect(what, faults, wanted):
        """wanted: the texts that must each be in some fault; none means no fault at all."""
        ok = not faults if not wanted else all(any(w in f for f in faults) for w in wanted)
        if not ok:
            failed.append(f"{what}: faults {faults}, wanted {wanted or 'none'}")

    with tempfile.TemporaryDirectory() as work:
        res = os.path.join(work, "res")
        subprocess.run([os.path.join(ROOT, "scripts/win_resources.sh"), res, VERSION], check=True,
                       stdout=subprocess.DEVNULL)
        good = link(zig, work, "good.exe", os.path.join(res, "resources.obj"))
        expect("with the resources", verify_pe.verify(good, VERSION), [])
        expect("another version asked", verify_pe.verify(good, "1.3.0"),
               ["fixed file version", "ProductVersion", "FileVersion"])
        bare = link(zig, work, "bare.exe")
        expect("without resources", verify_pe.verify(bare, VERSION), ["manifest: none", "version: no", "icon: no"])
        for what, edit, wanted in MANIFEST_CASES:
            case = os.path.join(work, "case")
            shutil.rmtree(case, ignore_errors=True)
            shutil.copytree(res, case)
            exe = link(zig, work, "case.exe", rebuild(case, edit))
            expect(f"manifest without {what}", verify_pe.verify(exe, VERSION), [wanted])
    for f in failed:
        print(f)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
