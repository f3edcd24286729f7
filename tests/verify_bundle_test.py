#!/usr/bin/env python3
"""Shows that verify_bundle.py accepts a signed bundle and refuses every
tampered copy of it, naming the file and the part that changed; with the
signer given, also that signing a copy again changes no byte.

    verify_bundle_test.py APP.app [MACHOSIGN]"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import verify_bundle  # noqa: E402


def flip(path, offset):
    with open(path, "r+b") as f:
        f.seek(offset)
        b = f.read(1)
        f.seek(offset)
        f.write(bytes([b[0] ^ 0x01]))


def code_page(rel, arch):
    """Changes one byte a third of the way into the slice: past the header,
    well before the signature at the slice's end."""
    def change(contents):
        path = os.path.join(contents, rel)
        with open(path, "rb") as f:
            parts, err = verify_bundle.slices(f.read())
        assert not err, err
        for name, off, m in parts:
            if name == arch:
                flip(path, off + len(m) // 3)
                return
        raise AssertionError(f"{rel} has no {arch} slice")
    return change


def byte_of(rel, offset=None):
    """Changes the byte at offset, by default the middle one."""
    def change(contents):
        path = os.path.join(contents, rel)
        flip(path, os.path.getsize(path) // 2 if offset is None else offset)
    return change


def identifier_of(rel):
    """Changes the first letter of the identifier in the file's last code directory."""
    def change(contents):
        path = os.path.join(contents, rel)
        ident = os.path.splitext(os.path.basename(rel))[0].encode() + b"\0"
        with open(path, "rb") as f:
            at = f.read().rfind(ident)
        assert at >= 0, f"{rel} holds no identifier {ident!r}"
        flip(path, at)
    return change


def plist_version(contents):
    """Info.plist stays a valid property list: version 1.0 becomes 1.1."""
    path = os.path.join(contents, "Info.plist")
    with open(path, "rb") as f:
        at = f.read().index(b'<plist version="1.0">')
    flip(path, at + len('<plist version="1.'))


def replace_in(rel, old, new):
    def change(contents):
        path = os.path.join(contents, rel)
        with open(path, "rb") as f:
            data = f.read()
        assert old in data, f"{rel} holds no {old!r}"
        with open(path, "wb") as f:
            f.write(data.replace(old, new, 1))
    return change


def add_file(rel):
    def change(contents):
        with open(os.path.join(contents, rel), "w") as f:
            f.write("not sealed\n")
    return change


def beside_contents(name, folder=False):
    """Puts a file (or a folder holding one) at the bundle's root."""
    def change(contents):
        path = os.path.join(os.path.dirname(contents), name)
        if folder:
            os.mkdir(path)
            path = os.path.join(path, "inside.txt")
        with open(path, "w") as f:
            f.write("not sealed\n")
    return change


def remove(rel):
    return lambda contents: os.remove(os.path.join(contents, rel))


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    app = os.path.abspath(argv[1])
    contents = os.path.join(app, "Contents")
    exe = "MacOS/" + os.path.basename(app)[:-len(".app")]
    dylibs = sorted("Frameworks/" + f for f in os.listdir(os.path.join(contents, "Frameworks")))
    icons = sorted("Resources/" + f for f in os.listdir(os.path.join(contents, "Resources"))
                   if os.path.isfile(os.path.join(contents, "Resources", f)))
    exe_path = os.path.join(contents, exe)
    with open(exe_path, "rb") as f:
        archs = [name for name, _o, _m in verify_bundle.slices(f.read())[0]]

    # (what is done to a copy, the text one reported problem must hold; None: no problem)
    cases = [("untouched", lambda c: None, None),
             ("PkgInfo, which Apple leaves unsealed", byte_of("PkgInfo", 0), None),
             ("Info.plist", plist_version, f"{exe} ({archs[0]}): special slot 1"),
             ("CodeResources", byte_of("_CodeSignature/CodeResources", 200),
              f"{exe} ({archs[0]}): special slot 3"),
             ("CodeResources with a rule of its own",
              replace_in("_CodeSignature/CodeResources", b"<real>2000</real>", b"<real>2001</real>"),
              "CodeResources: rules2 are not Apple's standard rules"),
             ("a resource added", add_file("Resources/extra.txt"),
              "Resources/extra.txt: not sealed"),
             ("a resource removed", remove(icons[0]),
              f"{icons[0]}: sealed in CodeResources but missing"),
             ("a file beside Contents", beside_contents("README.txt"),
              f"{os.path.basename(app)}/README.txt: beside Contents"),
             ("a folder beside Contents", beside_contents("Resources", folder=True),
              f"{os.path.basename(app)}/Resources: beside Contents"),
             ("Finder litter beside Contents", beside_contents(".DS_Store"),
              f"{os.path.basename(app)}/.DS_Store: beside Contents")]
    cases += [(f"{icon} changed", byte_of(icon), f"{icon}: content does not match its hash2")
              for icon in icons]
    for rel in [exe] + dylibs:
        cases += [(f"{rel} code page ({a})", code_page(rel, a), f"{rel} ({a}): page ")
                  for a in archs]
    # A nested library whose own signature changed (its code directory, so
    # its cdhash) no longer meets the requirement CodeResources recorded.
    cases += [(f"{d} code directory", identifier_of(d),
               f"{d}: designated requirement") for d in dylibs]

    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, change, expect) in enumerate(cases):
            copy = os.path.join(tmp, str(i), os.path.basename(app))
            shutil.copytree(app, copy, symlinks=True)
            change(os.path.join(copy, "Contents"))
            problems = verify_bundle.verify(copy)
            if expect is None:
                ok = not problems
            else:
                ok = any(p.startswith(expect) for p in problems)
            exit_code = subprocess.run([sys.executable, verify_bundle.__file__, copy],
                                       stderr=subprocess.DEVNULL).returncode
            ok = ok and exit_code == (0 if expect is None else 1)
            print(f"{'ok  ' if ok else 'FAIL'} {name}: exit {exit_code}"
                  + ("" if ok else f", reported {problems!r}, wanted {expect!r}"))
            failures += not ok
            shutil.rmtree(os.path.dirname(copy))

        if len(argv) == 3:
            # The same bundle signed again gives the same bytes.
            copy = os.path.join(tmp, "again", os.path.basename(app))
            shutil.copytree(app, copy, symlinks=True)
            subprocess.run([argv[2], copy], check=True)
            same = subprocess.run(["diff", "-r", app, copy]).returncode == 0
            print(f"{'ok  ' if same else 'FAIL'} signed again: {'same' if same else 'different'} bytes")
            failures += not same
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
