#!/usr/bin/env python3
"""The Windows program as a user meets it, under Wine: install, status, repair,
restore, uninstall, a running Word, the console menu and a hostile manifest.

    tests/win_e2e_test.py BUILD_DIR [NAME]   (NAME: only the cases whose name holds it)

BUILD_DIR holds the Linux build (tolvimar-setup, the reference for the texts)
and windows/tolvimar-setup.exe. Runs as root: the programs run as nobody, each
group of cases in a Wine prefix of its own (scripts/wine_run.sh). Prints a line
a case and ends with "N passed, M failed"; exits 1 on any failure.
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, "scripts", "wine_run.sh")
ZIG = os.path.join(ROOT, "node_modules", "@ryoppippi", "zig-linux-x64", "zig")
FONTS = os.path.join(ROOT, "node_modules", "@expo-google-fonts", "scheherazade-new")
ID = re.search(r"<Id>\s*([^<\s]+)\s*</Id>", open(os.path.join(ROOT, "payload", "manifest.xml")).read()).group(1)
VERSION = re.search(r"<Version>\s*([^<\s]+)\s*</Version>",
                    open(os.path.join(ROOT, "payload", "manifest.xml")).read()).group(1)
NOW = "1767323045"  # 2026-01-02 03:04:05 UTC: the repair's backup is named by it
STAMP = time.strftime("%Y%m%d-%H%M%S", time.gmtime(int(NOW)))
NO_WORD = "tolviNoSuchWord"
LOCAL = "AppData/Local"  # %LOCALAPPDATA% below the Windows user's folder
WIN_LOCAL = "C:\\users\\nobody\\AppData\\Local"
DEV_KEY = "Software\\Microsoft\\Office\\16.0\\WEF\\Developer"
FONT_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
WEF = LOCAL + "/Microsoft/Office/16.0/Wef"
AC = LOCAL + "/Packages/Microsoft.Win32WebViewHost_cw5n1h2txyewy/AC"
PAYLOAD = {
    LOCAL + "/TolviUz/TolviUz.xml": os.path.join(ROOT, "payload", "manifest.xml"),
    LOCAL + "/Microsoft/Windows/Fonts/ScheherazadeNew-Regular.ttf":
        os.path.join(FONTS, "400Regular", "ScheherazadeNew_400Regular.ttf"),
    LOCAL + "/Microsoft/Windows/Fonts/ScheherazadeNew-Bold.ttf":
        os.path.join(FONTS, "700Bold", "ScheherazadeNew_700Bold.ttf"),
}
FONT_VALUES = {
    "Scheherazade New Regular (TrueType)": WIN_LOCAL + "\\Microsoft\\Windows\\Fonts\\ScheherazadeNew-Regular.ttf",
    "Scheherazade New Bold (TrueType)": WIN_LOCAL + "\\Microsoft\\Windows\\Fonts\\ScheherazadeNew-Bold.ttf",
}
ADDIN_WIN = WIN_LOCAL + "\\TolviUz\\TolviUz.xml"
CYRILLIC = re.compile("[\u0400-\u04ff]")
OKINA = "\u02bb"  # the Latin script's oʻ and gʻ, which new Latin writes ö and ğ


class Fail(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Fail(what)


def eq(got, want, what):
    if got != want:
        raise Fail(f"{what}:\n    got  {got!r}\n    want {want!r}")


# --- the message tables ------------------------------------------------------

def _literals(text):
    out = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"', text):
        out.append(re.sub(r'\\(.)', lambda e: {"n": "\n", "t": "\t"}.get(e.group(1), e.group(1)), m.group(1)))
    return "".join(out)


def table(name):
    """key -> (Cyrillic, Latin) of a table, adjacent literals joined."""
    src = open(os.path.join(ROOT, "src", "lang", name), encoding="utf-8").read()
    lit = r'(?:"(?:[^"\\]|\\.)*"\s*)+'
    rows = {}
    for m in re.finditer(r'\{"(\w+)",\s*(' + lit + r'),\s*(' + lit + r')\}', src):
        rows[m.group(1)] = (_literals(m.group(2)), _literals(m.group(3)))
    return rows


SHARED = table("messages_table.cc")
WINDOWS = table("messages_windows_table.cc")


def text(key, script, windows=True):
    row = (WINDOWS if windows and key in WINDOWS else SHARED)[key]
    return (row[0] if script == "uz" else row[1]).replace("%%", "%")


# --- running the programs ----------------------------------------------------

def env_with(extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TOLVI_")}
    env.update(extra)
    return env


def wine(h, exe, *args, stdin=None, env=None, timeout=120):
    """Runs a Windows program in h's prefix: (exit code, stdout, stderr)."""
    extra = {"TOLVI_NOW": NOW, "TOLVI_WORD_PROC": NO_WORD}
    extra.update(env or {})
    extra = {k: v for k, v in extra.items() if v is not None}
    extra["TOLVI_WINE_TIMEOUT"] = str(timeout)
    # Files, not pipes: a wineserver the run starts holds what it was given
    # open for seconds after the program has ended.
    with tempfile.TemporaryFile() as fin, tempfile.TemporaryFile() as fout, tempfile.TemporaryFile() as ferr:
        fin.write((stdin or "").encode())
        fin.seek(0)
        rc = subprocess.run([WINE_RUN, "--in", h, exe, *args], stdin=fin, stdout=fout, stderr=ferr,
                            env=env_with(extra), timeout=timeout + 30).returncode
        fout.seek(0)
        ferr.seek(0)
        return rc, fout.read().decode("utf-8", "replace"), ferr.read().decode("utf-8", "replace")


def linux(binary, home, *args):
    """The Linux build in a home of its own: the same texts but for the overrides."""
    p = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "env", "-i",
                        "PATH=/usr/bin:/bin", "HOME=" + home, "LANG=C", "TOLVI_NOW=" + NOW,
                        "TOLVI_WORD_PROC=" + NO_WORD, binary, *args], capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def new_prefix():
    return subprocess.run([WINE_RUN, "--new"], capture_output=True, check=True, text=True).stdout.strip()


def user(h, rel=""):
    return os.path.join(h, ".wine/drive_c/users/nobody", rel)


def winpath(unix):
    """A folder of the host as the Windows program names it (drive Z: is /)."""
    return "Z:" + unix.replace("/", "\\")


def plant(h, rel, data):
    path = user(h, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    subprocess.run(["chown", "-R", "nobody:nogroup", user(h, LOCAL), user(h, "Temp")], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(top):
    """relative path -> bytes of every file below top."""
    out = {}
    for d, _, files in os.walk(top):
        for n in files:
            p = os.path.join(d, n)
            if not os.path.islink(p):
                out[os.path.relpath(p, top)] = read(p)
    return out


# --- the registry as Wine saved it --------------------------------------------

def _unquote(s):
    def esc(m):
        c = m.group(1)
        if c.startswith("x"):
            return chr(int(c[1:], 16))
        return {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(c, c)
    return re.sub(r'\\(x[0-9a-fA-F]{1,4}|.)', esc, s)


def registry(h):
    """key -> {name: text} of the user's hive, once its wineserver has saved it."""
    subprocess.run([WINE_RUN, "--wait", h], check=True, env=env_with({}))
    raw = open(os.path.join(h, ".wine", "user.reg"), encoding="utf-8", errors="replace").read()
    raw = re.sub(r"\\\n\s*", "", raw)  # a long hex value goes on over lines
    keys, cur = {}, None
    for line in raw.splitlines():
        m = re.match(r'^\[(.*)\]\s*\d*$', line)
        if m:
            cur = keys.setdefault(_unquote(m.group(1)), {})
            continue
        m = re.match(r'^("((?:[^"\\]|\\.)*)"|@)=(.*)$', line)
        if not m or cur is None:
            continue
        name = "" if m.group(1) == "@" else _unquote(m.group(2))
        val = m.group(3)
        if val.startswith('"') or val.startswith('str('):
            val = _unquote(val[val.index('"') + 1:val.rindex('"')])
        elif val.startswith("hex("):
            data = bytes(int(b, 16) for b in val.split(":", 1)[1].split(",") if b.strip())
            val = data.decode("utf-16-le").rstrip("\0")
        cur[name] = val
    return keys


# --- the cases -----------------------------------------------------------------

results = []


def case(name, fn, *args):
    t0 = time.time()
    try:
        fn(*args)
        results.append(True)
        print(f"PASS {name} ({time.time() - t0:.1f}s)", flush=True)
    except Exception as e:  # a case that breaks is a failed case, the others still run
        results.append(False)
        detail = str(e) if isinstance(e, Fail) else traceback.format_exc()
        print(f"FAIL {name} ({time.time() - t0:.1f}s): {detail}", flush=True)


def in_script(lines, script):
    for l in lines:
        if not l.strip():
            continue
        if script == "uz":
            check(CYRILLIC.search(l) and OKINA not in l, f"not a Cyrillic line: {l!r}")
        else:
            check(not CYRILLIC.search(l), f"Cyrillic in a {script} line: {l!r}")
            if script == "uz_new":
                check(OKINA not in l, f"oʻ/gʻ of the old Latin in a new Latin line: {l!r}")
    if script == "uz_new":
        check(any(re.search("[şçöğŞÇÖĞ]", l) for l in lines), "no letter of the new Latin alphabet")
    if script == "uz_latn":
        check(any(OKINA in l for l in lines), "no oʻ/gʻ in the Latin lines")


def install_and_status(h, script, exe, lin):
    home = tempfile.mkdtemp(prefix="tolvi-linux-")
    os.chmod(home, 0o755)
    shutil.chown(home, "nobody", "nogroup")
    try:
        lrc, lout, _ = linux(lin, home, "--install", "--lang", script)
        eq(lrc, 0, "the Linux build's install")
        _, lstatus, _ = linux(lin, home, "--status", "--lang", script)
        mac_addin = home + "/Library/Containers/com.microsoft.Word/Data/Documents/wef/TolviUz.xml"
    finally:
        shutil.rmtree(home, ignore_errors=True)

    rc, out, err = wine(h, exe, "--install", "--lang", script)
    eq(rc, 0, f"--install exit code (stderr {err!r})")
    # The Mac's wording but where the Windows rows stand in.
    want = lout.replace(mac_addin, ADDIN_WIN)
    want = want.replace(text("quitKeys", script, windows=False), text("quitKeys", script))
    eq(out.splitlines(), want.splitlines(), "--install lines against the Linux build's")
    in_script(out.splitlines(), script)

    rc, status, _ = wine(h, exe, "--status", "--lang", script)
    eq(rc, 0, "--status exit code")
    eq(status.splitlines(), lstatus.splitlines(), "--status lines against the Linux build's")
    in_script(status.splitlines(), script)

    rc, js, _ = wine(h, exe, "--status", "--json", "--lang", script)
    eq(rc, 0, "--status --json exit code (0: installed)")
    doc = json.loads(js)
    w, f = doc["components"]["word"], doc["components"]["font"]
    eq((w["state"], w["version"], w["available"]), ("installed", VERSION, VERSION), "components.word")
    eq(w["path"], ADDIN_WIN, "components.word.path")
    eq(f["state"], "installed", "components.font.state")
    eq(f["path"], WIN_LOCAL + "\\Microsoft\\Windows\\Fonts", "components.font.path")
    for name, c in doc["components"].items():
        check("/" not in c["path"], f"a forward slash in components.{name}.path: {c['path']}")
    eq(doc["word"], {"installed": False, "running": False}, "word")

    for rel, src in PAYLOAD.items():
        check(read(user(h, rel)) == read(src), f"{rel} differs from the payload")
    reg = registry(h)
    eq(reg.get(DEV_KEY, {}).get(ID), ADDIN_WIN, "the add-in's value under WEF\\Developer")
    for name, path in FONT_VALUES.items():
        eq(reg.get(FONT_KEY, {}).get(name), path, f"font value {name!r}")


TRACES = {
    WEF + "/" + ID + "/manifest.cache": b"the add-in's own folder in Office's data",
    WEF + "/webview2/1b2c3d4e_LiveId/2/EBWebView/Default/Cache/Cache_Data/f_000007":
        b"\x00\x01GET https://tolvimar.uz/app/taskpane.html\x00",
    AC + "/#!123/EBWebView/Default/IndexedDB/https_tolvimar.uz_0.indexeddb.leveldb/000003.log": b"leveldb log",
}
KEPT = {
    WEF + "/{11111111-2222-3333-4444-555555555555}/manifest.cache": b"another add-in",
    WEF + "/webview2/1b2c3d4e_LiveId/2/EBWebView/Default/Cache/Cache_Data/f_000008":
        b"GET https://example.org/other.html",
    AC + "/#!123/EBWebView/Default/IndexedDB/https_example.org_0.indexeddb.leveldb/000003.log": b"other",
}


def clean_and_restore(h, exe):
    for rel, data in {**TRACES, **KEPT}.items():
        plant(h, rel, data)
    rc, out, err = wine(h, exe, "--clean", "--lang", "uz_latn")
    eq(rc, 0, f"--clean exit code ({out}{err})")
    for rel in TRACES:
        check(not os.path.exists(user(h, rel)), f"a trace left in place: {rel}")
    for rel, data in KEPT.items():
        check(os.path.exists(user(h, rel)) and read(user(h, rel)) == data, f"not a trace, but gone: {rel}")
    backup = user(h, "Temp/Tolvimar-backup-" + STAMP)
    check(os.path.isdir(backup), f"no backup {backup}: {os.listdir(user(h, 'Temp'))}")
    held = sorted(tree(backup).values())
    for data in TRACES.values():
        check(data in held, f"the backup lacks a trace: {data!r}")
    for data in KEPT.values():
        check(data not in held, f"the backup holds what is no trace: {data!r}")
    for rel, src in PAYLOAD.items():
        check(read(user(h, rel)) == read(src), f"after the repair {rel} differs from the payload")
    rc, js, _ = wine(h, exe, "--status", "--json")
    doc = json.loads(js)
    eq(rc, 0, "--status --json after the repair")
    check(doc["backup"] and doc["backup"].endswith("\\Tolvimar-backup-" + STAMP) and "/" not in doc["backup"],
          f"--status --json backup: {doc['backup']!r}")
    check(doc["backup"] in doc["backups"], "backups lacks the backup")
    eq(registry(h).get(DEV_KEY, {}).get(ID), ADDIN_WIN, "the add-in's value after the repair")

    rc, out, err = wine(h, exe, "--restore", "--lang", "uz_latn")
    eq(rc, 0, f"--restore exit code ({out}{err})")
    for rel, data in {**TRACES, **KEPT}.items():
        check(os.path.exists(user(h, rel)) and read(user(h, rel)) == data, f"not back as it was: {rel}")


def uninstall(h, exe):
    reg_exe = os.path.join(h, ".wine/drive_c/windows/system32/reg.exe")
    other = "C:\\Other\\Add-in\\manifest.xml"
    rc, _, err = wine(h, reg_exe, "add", "HKCU\\" + DEV_KEY, "/v", "other-addin", "/t", "REG_SZ", "/d", other, "/f")
    eq(rc, 0, f"reg add ({err})")
    rc, out, err = wine(h, exe, "--uninstall", "--lang", "uz_latn")
    eq(rc, 0, f"--uninstall exit code ({out}{err})")
    check(not os.path.exists(user(h, LOCAL + "/TolviUz/TolviUz.xml")), "TolviUz.xml still in place")
    trash = os.path.join(h, ".local/share/Trash/files")
    binned = [n for n in os.listdir(trash) if n.startswith("TolviUz")]
    check(binned, f"TolviUz.xml is not in the Recycle Bin: {os.listdir(trash)}")
    check(any(read(os.path.join(trash, n)) == read(PAYLOAD[LOCAL + "/TolviUz/TolviUz.xml"]) for n in binned),
          "the Recycle Bin's TolviUz.xml is not the installed file")
    for rel, src in PAYLOAD.items():
        if rel.endswith(".ttf"):
            check(read(user(h, rel)) == read(src), f"a font went: {rel}")
    reg = registry(h)
    dev = reg.get(DEV_KEY, {})
    check(ID not in dev, "the add-in's value is still there")
    eq(dev.get("other-addin"), other, "another add-in's value")
    for name, path in FONT_VALUES.items():
        eq(reg.get(FONT_KEY, {}).get(name), path, f"font value {name!r} after the uninstall")
    rc, js, _ = wine(h, exe, "--status", "--json")
    eq(rc, 4, "--status --json exit code when not installed")
    eq(json.loads(js)["components"]["word"]["state"], "missing", "components.word.state")


def word_running(h, exe, fake_word):
    before = tree(user(h, LOCAL))
    p = subprocess.Popen([WINE_RUN, "--in", h, fake_word, "60"], env=env_with({}), start_new_session=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        running = False
        for _ in range(20):  # until the stand-in is in the process list (each look takes a run)
            rc, js, _ = wine(h, exe, "--status", "--json", env={"TOLVI_WORD_PROC": None})
            running = json.loads(js)["word"]["running"]
            if running or p.poll() is not None:
                break
        check(running, "--status --json does not see WINWORD.EXE running")
        rc, out, _ = wine(h, exe, "--clean", "--lang", "uz_latn", env={"TOLVI_WORD_PROC": None})
        eq(rc, 1, f"--clean with Word open, no one to answer: exit code ({out})")
        word_open = text("cleanWord", "uz_latn").replace("%s", text("quitKeys", "uz_latn"))
        check(word_open in out.splitlines(), f"no line {word_open!r} in {out!r}")
        eq(tree(user(h, LOCAL)), before, "what --clean changed with Word open")
    finally:
        wine(h, os.path.join(h, ".wine/drive_c/windows/system32/taskkill.exe"), "/f", "/im", "WINWORD.EXE")
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:  # its session: the run below timeout's own process group too
            for pid in os.listdir("/proc"):
                try:
                    if pid.isdigit() and os.getsid(int(pid)) == p.pid:
                        os.kill(int(pid), 9)
                except ProcessLookupError:
                    pass
            p.wait()


def console_menu(h, exe):
    rc, status, _ = wine(h, exe, "--status", "--lang", "uz_latn")
    # Piped in: the window cannot open under Wine without a display, so the menu comes.
    rc, out, _ = wine(h, exe, "--lang", "uz_latn", stdin="0\n")
    eq(rc, 0, "the menu's exit code for 0")
    t = lambda k: text(k, "uz_latn")
    menu = f"\n  [1] {t('btnInstall')}\n  [2] {t('btnUninst')}\n  [3] {t('menuClean')}\n  [0] {t('btnExit')}\n\n" \
           f"{t('choose')}\n"
    eq(out, status + menu, "the menu with the status above it")
    before = tree(user(h, LOCAL))
    rc, out, _ = wine(h, exe, "--lang", "uz_latn", stdin="2\n\n")
    eq(rc, 0, f"the menu's uninstall ({out})")
    check(out.rstrip().endswith(t("pressEnter").rstrip()), f"no closing line: {out!r}")
    check(not os.path.exists(user(h, LOCAL + "/TolviUz/TolviUz.xml")), "the menu's [2] left the add-in")
    check(before != tree(user(h, LOCAL)), "the menu's [2] changed nothing")


def hostile_manifest(h, exe):
    src = os.path.join(h, "tmp", "src")
    os.makedirs(os.path.join(src, "fonts"))
    with open(os.path.join(src, "manifest.xml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE OfficeApp [<!ENTITY big "big">]>\n'
                '<OfficeApp xmlns="http://schemas.microsoft.com/office/appforoffice/1.1">'
                f'<Id>{ID}</Id><Version>9.9.9.9</Version><DisplayName DefaultValue="&big;"/></OfficeApp>\n')
    for rel, s in PAYLOAD.items():
        if rel.endswith(".ttf"):
            shutil.copy(s, os.path.join(src, "fonts", os.path.basename(rel)))
    subprocess.run(["chown", "-R", "nobody:nogroup", src], check=True)
    before = tree(user(h, LOCAL))
    reg_before = registry(h).get(DEV_KEY)
    rc, out, _ = wine(h, exe, "--install", "--src", winpath(src), "--lang", "uz_latn")
    eq(rc, 1, f"--install of a manifest with a DTD: exit code ({out})")
    bad = text("errBad", "uz_latn").replace("%v", "")
    check(any(l.startswith(bad) and "DOCTYPE" in l for l in out.splitlines()), f"no {bad!r}…DOCTYPE line: {out!r}")
    eq(tree(user(h, LOCAL)), before, "what the refused install changed")
    eq(registry(h).get(DEV_KEY), reg_before, "the WEF\\Developer values after the refused install")


def reset(h):
    """Back to a prefix with nothing of ours: no files, no values, no backups."""
    regfile = os.path.join(h, "tmp", "reset.reg")
    with open(regfile, "w", encoding="utf-16") as f:
        f.write("Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\" + DEV_KEY + "]\r\n\r\n"
                "[HKEY_CURRENT_USER\\" + FONT_KEY + "]\r\n" +
                "".join(f'"{name}"=-\r\n' for name in FONT_VALUES))
    rc, _, err = wine(h, os.path.join(h, ".wine/drive_c/windows/system32/reg.exe"), "import", winpath(regfile))
    eq(rc, 0, f"reg import ({err})")
    for rel in (LOCAL + "/TolviUz", LOCAL + "/Microsoft/Windows/Fonts", "Temp"):
        shutil.rmtree(user(h, rel), ignore_errors=True)
    for d in ("files", "info"):
        shutil.rmtree(os.path.join(h, ".local/share/Trash", d), ignore_errors=True)
        os.makedirs(os.path.join(h, ".local/share/Trash", d))
    os.makedirs(user(h, "Temp"))
    subprocess.run(["chown", "-R", "nobody:nogroup", user(h, LOCAL), user(h, "Temp"), os.path.join(h, ".local")],
                   check=True)


def query(h, key):
    """name -> data of key's REG_SZ values, as reg query prints them (no wait for the saved hive)."""
    rc, out, _ = wine(h, os.path.join(h, ".wine/drive_c/windows/system32/reg.exe"), "query", "HKCU\\" + key)
    return dict(re.findall(r"^\s+(.+?)\s{4}REG_SZ\s{4}(.*?)\r?$", out, re.M)) if rc == 0 else {}


def stopped_installs(h, exe):
    """Killed before each change of an install, a second install still finishes whole."""
    stops = 0
    for n in range(1, 200):
        reset(h)
        rc, out, _ = wine(h, exe, "--install", "--lang", "uz_latn", env={"TOLVI_STOP_AT": str(n)})
        if rc == 0:
            break
        eq(rc, 9, f"the install stopped at {n}: exit code ({out})")
        stops += 1
        for rel, src in PAYLOAD.items():  # a file in place is whole
            p = user(h, rel)
            check(not os.path.exists(p) or read(p) == read(src), f"stopped at {n}: {rel} is not whole")
        rc, out, _ = wine(h, exe, "--install", "--lang", "uz_latn")
        eq(rc, 0, f"the install after a stop at {n}: exit code ({out})")
        for rel, src in PAYLOAD.items():
            check(read(user(h, rel)) == read(src), f"after a stop at {n}: {rel} differs from the payload")
        ours = [LOCAL + "/TolviUz/TolviUz.xml", LOCAL + "/TolviUz/run.lock"] + list(PAYLOAD)
        left = [r for r in tree(user(h, LOCAL)) if os.path.dirname(r) in (LOCAL + "/TolviUz", LOCAL +
                "/Microsoft/Windows/Fonts") and LOCAL + "/" + r not in ours and r not in ours]
        eq(left, [], f"names besides ours after a stop at {n}")
        eq(query(h, DEV_KEY).get(ID), ADDIN_WIN, f"the add-in's value after a stop at {n}")
        fonts = query(h, FONT_KEY)
        for name, path in FONT_VALUES.items():
            eq(fonts.get(name), path, f"font value {name!r} after a stop at {n}")
    else:
        raise Fail("the install never ran to its end")
    check(stops > 0, "TOLVI_STOP_AT stopped nothing")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) == 3 else ""
    exe, lin = os.path.join(build, "windows", "tolvimar-setup.exe"), os.path.join(build, "tolvimar-setup")
    if os.geteuid() != 0:
        sys.exit("win_e2e_test: run as root (the programs run as nobody)")
    fake_word = os.path.join(build, "windows", "e2e", "WINWORD.EXE")
    os.makedirs(os.path.dirname(fake_word), exist_ok=True)
    subprocess.run([ZIG, "cc", "-target", "x86_64-windows-gnu", "-O2", "-o", fake_word,
                    os.path.join(ROOT, "tests", "win_fake_word.c")], check=True)

    # (name, case, prefix, arguments): a group of cases shares a prefix, in this order.
    cases = [(f"install and status in {script}", install_and_status, script, (script, exe, lin))
             for script in ("uz", "uz_latn", "uz_new")]
    cases += [
        ("a running Word: seen, and the repair waits for it", word_running, "uz", (exe, fake_word)),
        ("a manifest with a DTD is refused, nothing written", hostile_manifest, "uz", (exe,)),
        ("the repair backs up exactly the traces; restore puts them back", clean_and_restore, "uz_latn", (exe,)),
        ("uninstall: our value and file go, the fonts and others' values stay", uninstall, "uz_latn", (exe,)),
        ("the console menu: status, entries, [2] uninstalls", console_menu, "uz_new", (exe,)),
        ("an install stopped at its changes, then run again", stopped_installs, "stops", (exe,)),
    ]
    cases = [c for c in cases if not only or only in c[0]]
    names = sorted({c[2] for c in cases})
    # Made side by side: each takes Wine's first start.
    with concurrent.futures.ThreadPoolExecutor(max(1, len(names))) as pool:
        prefixes = dict(zip(names, pool.map(lambda _: new_prefix(), names)))
    try:
        for name, fn, prefix, args in cases:
            case(name, fn, prefixes[prefix], *args)
    finally:
        for h in prefixes.values():
            subprocess.run([WINE_RUN, "--remove", h], env=env_with({}))
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
