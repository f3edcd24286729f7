#!/usr/bin/env python3
"""The signer and the verifier on small bundles built here, in seconds, without
the program's own cross build: a one-line C program linked by Zig for arm64
and x86_64 (the arm64 link signs it, as the real one does; the x86_64 link
does not), and the real window library from webview-bun.

    sign_fixture_test.py MACHOSIGN ZIG LIPO WEBVIEW_DYLIB"""

import os
import plistlib
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import verify_bundle  # noqa: E402

INFO = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key><string>Fixture</string>
  <key>CFBundleIdentifier</key><string>uz.tolvimar.fixture</string>
</dict>
</plist>
"""


def main(argv):
    machosign, zig, lipo, dylib = argv[1:5]
    tmp = tempfile.mkdtemp()
    try:
        src = os.path.join(tmp, "main.c")
        with open(src, "w") as f:
            f.write("int main(void) { return 0; }\n")

        def link(target, *flags):
            out = os.path.join(tmp, target + "".join(flags).replace(",", "_"))
            subprocess.run([zig, "cc", "-target", target + "-macos.11.0", *flags, src, "-o", out],
                           check=True, env=dict(os.environ, ZIG_LOCAL_CACHE_DIR=os.path.join(tmp, "zc")))
            return out

        pad = "-Wl,-headerpad,0x1000"
        arm, x86 = link("aarch64", pad), link("x86_64", pad)
        x86_tight = link("x86_64")
        fat = os.path.join(tmp, "fat.bin")
        subprocess.run([lipo, "-create", x86, arm, "-output", fat], check=True)
        tight = os.path.join(tmp, "tight.bin")
        subprocess.run([lipo, "-create", x86_tight, arm, "-output", tight], check=True)

        def bundle(name, exe):
            app = os.path.join(tmp, name, "Fixture.app")
            c = os.path.join(app, "Contents")
            for d in ("MacOS", "Frameworks", "Resources/uz.lproj"):
                os.makedirs(os.path.join(c, d))
            shutil.copy(exe, os.path.join(c, "MacOS", "Fixture"))
            shutil.copy(dylib, os.path.join(c, "Frameworks"))
            with open(os.path.join(c, "Info.plist"), "w") as f:
                f.write(INFO)
            with open(os.path.join(c, "PkgInfo"), "w") as f:
                f.write("APPL????")
            with open(os.path.join(c, "Resources", "Fixture.icns"), "wb") as f:
                f.write(b"icns" + bytes(range(256)) * 40)
            with open(os.path.join(c, "Resources", "uz.lproj", "InfoPlist.strings"), "w") as f:
                f.write('"CFBundleName" = "Tolvimar";\n')
            return app

        def sign(app):
            return subprocess.run([machosign, app], capture_output=True, text=True)

        failures = 0

        def check(name, ok, detail=""):
            nonlocal failures
            print(f"{'ok  ' if ok else 'FAIL'} {name}" + ("" if ok else f": {detail}"))
            failures += not ok

        # As linked: the arm64 slices carry only the linker's signature, the
        # x86_64 slices none, and nothing seals the resources.
        app = bundle("unsigned", fat)
        problems = verify_bundle.verify(app)
        for want in ("Fixture (arm64): still only the linker's signature",
                     "Fixture (x86_64): no LC_CODE_SIGNATURE",
                     "libwebview.dylib (arm64): still only the linker's signature",
                     "libwebview.dylib (x86_64): no LC_CODE_SIGNATURE",
                     "_CodeSignature/CodeResources: missing"):
            check(f"unsigned bundle refused: {want}", any(want in p for p in problems), problems)

        # Signed: every check passes, and every tampered copy is refused.
        r = sign(app)
        check("universal bundle signed", r.returncode == 0, r.stderr)
        problems = verify_bundle.verify(app)
        check("universal bundle verifies", not problems, problems)
        r = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__),
                                                         "verify_bundle_test.py"), app, machosign],
                           capture_output=True, text=True)
        check("tampered copies refused, signing again changes nothing", r.returncode == 0,
              r.stdout + r.stderr)

        # A thin executable is signed as well as a universal one.
        app = bundle("thin", arm)
        r = sign(app)
        problems = verify_bundle.verify(app)
        check("thin executable signed and verified", r.returncode == 0 and not problems,
              r.stderr + repr(problems))

        # Without header padding the x86_64 slice has no room for the
        # signature's load command: the signer says so instead of overwriting.
        app = bundle("tight", tight)
        r = sign(app)
        check("x86_64 link without header padding refused",
              r.returncode == 1 and "-headerpad" in r.stderr, r.stderr)

        # Nothing can seal a file beside Contents: the signer names it and
        # changes nothing, rather than sign a bundle a Mac would call damaged.
        app = bundle("stray", fat)
        with open(os.path.join(app, "notes.txt"), "w") as f:
            f.write("left beside Contents\n")
        r = sign(app)
        check("file beside Contents refused, bundle left unsigned",
              r.returncode == 1 and "notes.txt: beside Contents" in r.stderr
              and not os.path.exists(os.path.join(app, "Contents", "_CodeSignature")), r.stderr)

        # The resource folder of a localisation is sealed as optional, as Apple's rules say.
        app = bundle("lproj", fat)
        sign(app)
        with open(os.path.join(app, "Contents", "_CodeSignature", "CodeResources"), "rb") as f:
            res = plistlib.load(f)
        entry = res["files2"].get("Resources/uz.lproj/InfoPlist.strings", {})
        check("localised resource sealed as optional", entry.get("optional") is True, entry)
        return 1 if failures else 0
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
