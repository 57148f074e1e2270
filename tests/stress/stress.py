"""Runs one engine scenario or one test many times in parallel, watching each
run for a stall; a stalled run's threads are dumped before it is killed.

Faults that show once in many full suites need the load of a full suite and
many runs to show again, and a look inside the process while it is stuck.
A run counts as stalled when the file it writes as it goes (the engine's
console log, or the test's output) has not grown for --stall seconds while
its process still lives.  Its dump (one directory per stall under
build/stress/) then holds, for every Wine process of the run's session:
the Windows-side backtrace of every thread (winedbg "bt all"), the unix-side
one (gdb "thread apply all bt"), and each thread's kernel wait channel and
stack (/proc/<pid>/task/<tid>/{wchan,stack}).

    python3 tests/stress/stress.py restarts --runs 40 --parallel 6
    python3 tests/stress/stress.py unit win32 SocksTest.SilentProxyTimesOut --runs 100
    python3 tests/stress/stress.py e2e test_client_remote --runs 20 --parallel 4
    python3 tests/stress/stress.py hog --seconds 600      # one busy loop per core

Run it under scripts/wine-env.sh's environment (a display, a persistent
wineserver) with JEXAL_WINEPREFIX set, as scripts/test.sh does.
"""

import argparse
import glob
import os
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import harness  # noqa: E402

DUMPS = os.path.join(harness.BUILD, "stress")
# Apart from the end-to-end runs, which scripts/test.sh clears at its start:
# a stress run may go on beside a full suite.
harness.RUNS = os.path.join(harness.BUILD, "stress-runs")
_lock = threading.Lock()


def say(text):
    with _lock:
        print(text, flush=True)


def session_pids(sid):
    """The processes of session sid (a run is started in a session of its own)."""
    pids = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the command: state, ppid, pgrp, session.
        if int(fields[3]) == sid:
            pids.append(int(stat.split("/")[2]))
    return sorted(pids)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError as e:
        return "(%s)" % e


def run_tool(command, timeout=90):
    try:
        r = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("latin-1")
        return out + "\n(timed out after %d s)\n" % timeout
    except OSError as e:
        return "(%s)\n" % e


def windows_processes(image_names):
    """{Windows process id: [thread ids]} (hex text, as winedbg prints them)
    of the images named, and winedbg's listing."""
    text = run_tool(["winedbg", "--command", "info thread"], timeout=60)
    found = {}
    current = None
    for line in text.splitlines():
        words = line.split()
        if not words:
            continue
        if not line[0].isspace():
            # "0000012c (D) Z:\...\j3restart000.exe": a process, its threads below
            current = words[0] if any(n.lower() in line.lower() for n in image_names) else None
            if current:
                found[current] = []
        elif current and all(c in "0123456789abcdefABCDEF" for c in words[0]):
            found[current].append(words[0])
    return found, text


def symbolize(text, exe):
    """Adds function and line to the frames of our own executable
    ("in j3restart000 (+0x564cc)"): winedbg does not read its debug data."""
    image = os.path.splitext(os.path.basename(exe))[0]
    marker = "in %s (+0x" % image
    offsets = sorted({line.split(marker)[1].split(")")[0] for line in text.splitlines() if marker in line})
    if not offsets:
        return text
    answer = run_tool(["i686-w64-mingw32-addr2line", "-f", "-e", exe] +
                      ["0x%x" % (0x400000 + int(o, 16)) for o in offsets])
    lines = answer.splitlines()
    # The target's symbols lose their leading underscore on the way out.
    functions = [("_" + f if f.startswith("Z") else f) for f in lines[0::2]]
    functions = run_tool(["c++filt"] + functions).splitlines() if functions else []
    names = {o: "%s %s" % (functions[i], lines[2 * i + 1]) for i, o in enumerate(offsets)
             if i < len(functions) and 2 * i + 1 < len(lines)}
    out = []
    for line in text.splitlines():
        if marker in line:
            o = line.split(marker)[1].split(")")[0]
            line += "  " + names.get(o, "?")
        out.append(line)
    return "\n".join(out) + "\n"


def dump(sid, name, image_names, exe, note=""):
    """Saves everything about the stalled session sid; gives the dump's path."""
    path = os.path.join(DUMPS, "%s-%s" % (name, time.strftime("%H%M%S")))
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "note.txt"), "w") as f:
        f.write(note)
    # The Windows side first, while the threads are where they stopped.
    processes, listing = windows_processes(image_names)
    with open(os.path.join(path, "winedbg-threads.txt"), "w") as f:
        f.write(listing)
    for wpid, threads in processes.items():
        commands = "".join("bt 0x%s\n" % t for t in threads) + "detach\nquit\n"
        try:
            r = subprocess.run(["winedbg", "0x" + wpid], input=commands.encode(), capture_output=True, timeout=120)
            text = r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
        except subprocess.TimeoutExpired as e:
            text = (e.stdout or b"").decode("latin-1") + "\n(timed out)\n"
        text = text.replace("Wine-dbg>Backtrace:", "\nBacktrace:")
        with open(os.path.join(path, "winedbg-%s.txt" % wpid), "w") as f:
            f.write(symbolize(text, exe) if exe else text)
    for pid in session_pids(sid):
        out = ["pid %d: %s\n" % (pid, read("/proc/%d/cmdline" % pid).replace("\0", " "))]
        for task in sorted(glob.glob("/proc/%d/task/*" % pid)):
            out.append("--- task %s %s wchan=%s\n" % (os.path.basename(task), read(task + "/comm").strip(),
                                                    read(task + "/wchan").strip()))
            out.append(read(task + "/stack"))
        out.append("=== gdb\n")
        out.append(run_tool(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "set pagination off",
                             "-ex", "info threads", "-ex", "thread apply all bt 40"]))
        with open(os.path.join(path, "unix-%d.txt" % pid), "w") as f:
            f.write("".join(out))
    return path


def progress_size(progress, pid):
    """The bytes written so far: of the file named, or of every console log of
    the end-to-end runs a test process (pid) started (progress is None)."""
    paths = [progress] if progress else glob.glob(os.path.join(harness.BUILD, "e2e-runs", "*-%d-*" % pid,
                                                                "basej3", "jconsole.log"))
    total = 0
    for path in paths:
        try:
            total += os.path.getsize(path)
        except OSError:
            pass
    return total


def watch(proc, progress_file, stall, limit, name, image_names, exe=None):
    """Waits for proc's end; dumps and kills it when progress_file stops
    growing for stall seconds or the run lasts longer than limit.
    Gives (return code, 'ok' | 'stalled' | 'overtime', dump path)."""
    started = last = time.monotonic()
    size = -1
    while proc.poll() is None:
        time.sleep(0.5)
        now = time.monotonic()
        s = progress_size(progress_file, proc.pid)
        if s != size:
            size, last = s, now
        verdict = "stalled" if now - last > stall else "overtime" if now - started > limit else None
        if verdict:
            where = dump(proc.pid, name, image_names, exe, "%s: %s after %.0f s, %s at %d bytes\n" % (
                name, verdict, now - started, progress_file, size))
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
            return proc.returncode, verdict, where
    return proc.returncode, "ok", None


# ---------------------------------------------------------------------------
# Scenarios

RESTART_WINDOWED = ("set r_fullscreen 0", "set r_mode 3")


def scenario_restarts(args, index):
    """The fifty video restarts of test_renderer_engine with the render thread,
    through the real executable (its own copy under a name of its own, so
    that winedbg finds this run's process among the others)."""
    d = harness.EngineDir("stress-restarts")
    d.write("basej3/restarts.cfg", "meminfo\n" + ("vid_restart\nwait %d\n" % args.wait) * args.restarts + "meminfo\n")
    image = "j3restart%03d.exe" % index
    exe = d.file(image)
    subprocess.run(["cp", harness.EXE, exe], check=True)
    commands = RESTART_WINDOWED + tuple(args.set) + ("set r_smp %d" % args.smp, "map jx_rooms", "wait 510", "exec restarts.cfg",
                                   "wait 20", "quit")
    command = ["sh", harness.WINE_RUN, exe] + d.command_line(commands, dedicated=False)
    proc = subprocess.Popen(command, cwd=d.path, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    log = d.file("basej3/jconsole.log")
    rc, verdict, where = watch(proc, log, args.stall, args.limit, "restarts%03d" % index, [image], exe)
    text = read(log)
    inits = text.count("----- Initializing Renderer -----")
    ok = verdict == "ok" and rc == 0 and inits == args.restarts + 2 and "ERROR" not in text
    return ok, "%s rc=%s inits=%d %s" % (verdict, rc, inits, where or d.path)


def scenario_unit(args, index):
    """One case of a unit-test program, its output kept in a file."""
    program = os.path.join(harness.BUILD, "tests", "test_%s.exe" % args.folder)
    out = os.path.join(DUMPS, "unit-%s-%d-%03d.txt" % (args.folder, os.getpid(), index))
    os.makedirs(DUMPS, exist_ok=True)
    with open(out, "w") as f:
        proc = subprocess.Popen(["sh", harness.WINE_RUN, program, "--gtest_filter=" + args.case],
                                stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT,
                                start_new_session=True)
        # Its output reaches the file only at the end: the limit is the watch.
        started = time.monotonic()
        rc, verdict, where = watch(proc, out, 10 ** 9, args.limit, "unit%03d" % index, ["test_%s.exe" % args.folder],
                                 program)
    text = read(out)
    ok = verdict == "ok" and rc == 0 and "[  PASSED  ] 1 test" in text
    if ok:
        os.remove(out)
    return ok, "%s rc=%s %.1f s %s" % (verdict, rc, time.monotonic() - started, where or out)


def scenario_e2e(args, index):
    """One Python end-to-end module (or Class.test within it)."""
    out = os.path.join(DUMPS, "e2e-%s-%d-%03d.txt" % (args.test.replace("/", "_"), os.getpid(), index))
    os.makedirs(DUMPS, exist_ok=True)
    env = dict(os.environ, JEXAL_BUILD=harness.BUILD, JEXAL_SOURCE=harness.SOURCE,
               PYTHONPATH=os.path.join(harness.SOURCE, "tests", "e2e") + ":" + os.path.join(harness.SOURCE, "tools"))
    with open(out, "w") as f:
        proc = subprocess.Popen([sys.executable, "-m", "unittest", "-v", args.test], cwd=os.path.join(HERE, "..", "e2e"),
                                stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT,
                                start_new_session=True, env=env)
        started = time.monotonic()
        rc, verdict, where = watch(proc, None, args.stall, args.limit, "e2e%03d" % index, ["jexal3.exe"], harness.EXE)
    text = read(out)
    ok = verdict == "ok" and rc == 0
    if ok:
        os.remove(out)
    return ok, "%s rc=%s %.1f s %s" % (verdict, rc, time.monotonic() - started, where or out)


def hog(seconds):
    """One busy loop per core for the given time (load for the others)."""
    procs = [subprocess.Popen([sys.executable, "-c", "import time\nend=time.time()+%d\nwhile time.time()<end: pass" % seconds])
             for _ in range(os.cpu_count() or 1)]
    for p in procs:
        p.wait()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=20)
    p.add_argument("--parallel", type=int, default=4)
    p.add_argument("--stall", type=float, default=30, help="seconds without progress that count as a stall")
    p.add_argument("--limit", type=float, default=600, help="seconds a run may last at most")
    sub = p.add_subparsers(dest="what", required=True)
    r = sub.add_parser("restarts")
    r.add_argument("--restarts", type=int, default=50)
    r.add_argument("--smp", type=int, default=1)
    r.add_argument("--wait", type=int, default=6, help="command-buffer waits after each restart")
    r.add_argument("--set", action="append", default=[], help='a start-up command, e.g. "set vid_xpos -20"')
    u = sub.add_parser("unit")
    u.add_argument("folder")
    u.add_argument("case")
    e = sub.add_parser("e2e")
    e.add_argument("test")
    h = sub.add_parser("hog")
    h.add_argument("--seconds", type=int, default=600)
    args = p.parse_args()
    if args.what == "hog":
        hog(args.seconds)
        return 0
    scenario = {"restarts": scenario_restarts, "unit": scenario_unit, "e2e": scenario_e2e}[args.what]

    results = []
    counter = iter(range(args.runs))

    def worker():
        for i in counter:
            ok, text = scenario(args, i)
            results.append(ok)
            say("%3d %s %s" % (i, "ok  " if ok else "FAIL", text))

    threads = [threading.Thread(target=worker) for _ in range(args.parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    say("%d runs, %d failed" % (len(results), results.count(False)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
