"""What the bench scripts share: the user the programs run as, timed runs that
also report peak memory, and the rows that bench/all gathers into its table."""
import json
import os
import shutil
import subprocess
import tempfile
import time

# As root the programs run as nobody, like a user (the installer refuses root).
USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] if os.getuid() == 0 else []


def home(parent):
    """A fresh folder the programs' user owns."""
    h = tempfile.mkdtemp(dir=parent)
    os.chmod(h, 0o755)
    if USER:
        shutil.chown(h, "nobody", "nogroup")
    return h


def run(cmd, env, user=True):
    """Runs cmd to its end and returns its wall time in seconds. Its standard
    error goes to a file, not a pipe: a daemon it leaves behind holding the
    pipe (Wine's wineserver and services) would make the time last until
    that daemon ends."""
    with tempfile.TemporaryFile() as err:
        t = time.perf_counter()
        r = subprocess.run((USER if user else []) + cmd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=err)
        dt = time.perf_counter() - t
        if r.returncode != 0:
            err.seek(0)
            raise SystemExit(f"{' '.join(cmd)}: exit {r.returncode}\n{err.read().decode(errors='replace')}")
    return dt


def peak(cmd, env, user=True, runs=3):
    """The largest peak resident memory (KiB) of cmd over runs, as /usr/bin/time
    reports it: the process and the children it waited for. Measured through
    time, a small program, since a child forked from Python would count
    Python's own memory."""
    with tempfile.NamedTemporaryFile() as f:
        kib = 0
        for _ in range(runs):
            r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f.name] + (USER if user else []) + cmd,
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
            if r.returncode != 0:
                raise SystemExit(f"{' '.join(cmd)}: exit {r.returncode}\n{r.stderr.decode(errors='replace')}")
            kib = max(kib, int(open(f.name).read().split()[-1]))
        return kib


def row(measure, ours, ref, ratio, peak_ours=None, peak_ref=None, note="", helpers_ours=None, helpers_ref=None):
    """One line of bench/all's table, when it asked for them (BENCH_ROWS).
    Times in seconds, peaks in KiB; helpers_* is memory of helper processes
    beside the peak."""
    path = os.environ.get("BENCH_ROWS")
    if not path:
        return
    with open(path, "a") as f:
        f.write(json.dumps({"measure": measure, "ours": ours, "ref": ref, "ratio": ratio,
                            "peak_ours": peak_ours, "peak_ref": peak_ref, "note": note,
                            "helpers_ours": helpers_ours, "helpers_ref": helpers_ref}) + "\n")


def mib(kib):
    return f"{kib / 1024:.1f} MiB"
