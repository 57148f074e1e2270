"""Runs the real engine (build/jexal3.exe) under Wine for end-to-end tests.

Each EngineDir is a fresh data directory under the build tree holding a copy
of the sample content (sample/basej3).  The directory is the engine's working
directory and so its base path: files the engine writes ("jconsole.log",
"j3config.cfg", ...) land in <dir>/basej3.

    d = EngineDir("startup")
    d.write("basej3/autoexec.cfg", "echo hello\n")
    r = d.run("echo from the command line", "quit")
    r.check_clean_exit()
    assert "hello" in r.log

Commands are given one per argument, as console lines; each becomes one
'+'-separated start-up command, split into words the way a shell would split
them (shlex), so that Wine rebuilds a command line with quotes only around
words that hold blanks.  By default every run is dedicated ("+set dedicated 1")
and logs unbuffered ("+set logfile 2"), ahead of the given commands; a
client run starts without the mouse ("+set in_mouse 0") unless a command sets
it again.

Every run has a timeout.  A fatal error leaves the engine waiting for its
console window to be closed: the harness sees the fatal line in the log,
reads the window's error box and closes the window with tests/wintools'
consoletool (the engine then quits), or kills the process when that fails.
Each directory runs its own copy of the executable, so that the tool finds
this run's window among those of other tests' engines.

Environment (set by CTest): JEXAL_BUILD (build tree), JEXAL_SOURCE (source
tree); Wine runs under the prefix and display of scripts/wine-env.sh.
"""

import itertools
import os
import re
import shlex
import shutil
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("JEXAL_BUILD") or os.path.join(SOURCE, "build")
EXE = os.path.join(BUILD, "jexal3.exe")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
SAMPLE = os.path.join(BUILD, "sample")
CONSOLE_TOOL = os.path.join(BUILD, "tests", "wintools", "consoletool.exe")
RUNS = os.path.join(BUILD, "e2e-runs")

# Lines the engine writes to the log when it stops on a fatal error.
FATAL_MARKERS = ("FATAL ERROR: ",)

_counter = itertools.count()

# The bot library's reachability meter returns to the start of its line and
# leaves it open ("\r  15.6%"), while the game goes on printing for seconds
# (longer on a busy machine): what follows a step would share its line, and
# a check anchored at line starts ("^usercmd ...") would miss it.  Console
# logs are read with that text on a line of its own.
_OPEN_METER = re.compile(r"(\r[ \d]{2,5}\d\.\d%)(?=[^\r\n])")


def console_text(raw):
    """A console log's text, line ends as universal newlines read them, with
    the text that follows a reachability meter step on a line of its own."""
    text = _OPEN_METER.sub(r"\1\n", raw)
    return text.replace("\r\n", "\n").replace("\r", "\n")


class RunResult:
    """What one run of the engine left behind."""

    def __init__(self, directory, returncode, timed_out, fatal, elapsed, command, error_box=None):
        self.dir = directory
        self.returncode = returncode
        self.timed_out = timed_out
        self.fatal = fatal
        # The text of the console window's error box after a fatal error
        # (None when it could not be read).
        self.error_box = error_box
        self.elapsed = elapsed
        self.command = command
        self.log = directory.read("basej3/jconsole.log", default="")

    @property
    def lines(self):
        return self.log.splitlines()

    def count(self, text):
        return self.log.count(text)

    def index(self, text, start=0):
        """Position of text in the log (-1 when absent)."""
        return self.log.find(text, start)

    def in_order(self, *texts):
        """True when every text occurs in the log, each after the previous."""
        pos = 0
        for t in texts:
            pos = self.log.find(t, pos)
            if pos < 0:
                return False
            pos += len(t)
        return True

    def describe(self):
        return ("command: %s\nreturn code: %s, timed out: %s, fatal: %s (error box %r), %.2f s\n"
                "--- jconsole.log ---\n%s"
                % (" ".join(self.command), self.returncode, self.timed_out, self.fatal, self.error_box,
                   self.elapsed, self.log[-6000:]))

    def check_clean_exit(self):
        """The engine quit by itself with status 0 and no fatal error."""
        if self.timed_out or self.fatal or self.returncode != 0:
            raise AssertionError("engine did not exit cleanly\n" + self.describe())


class EngineDir:
    """A fresh data directory with the sample content."""

    def __init__(self, name, sample=True):
        self.path = os.path.join(RUNS, "%s-%d-%d" % (name, os.getpid(), next(_counter)))
        if os.path.exists(self.path):
            shutil.rmtree(self.path)
        os.makedirs(self.path)
        base = os.path.join(SAMPLE, "basej3")
        if sample and os.path.isdir(base):
            shutil.copytree(base, os.path.join(self.path, "basej3"))
        else:
            os.makedirs(os.path.join(self.path, "basej3"))

    def file(self, relpath):
        return os.path.join(self.path, relpath)

    def write(self, relpath, data):
        p = self.file(relpath)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(p, mode) as f:
            f.write(data)

    def remove(self, relpath):
        p = self.file(relpath)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)

    def exists(self, relpath):
        return os.path.exists(self.file(relpath))

    def read(self, relpath, default=None, binary=False):
        p = self.file(relpath)
        if not os.path.exists(p):
            if default is None:
                raise AssertionError("%s was not written" % relpath)
            return default
        if binary:
            with open(p, "rb") as f:
                return f.read()
        with open(p, "r", errors="replace", newline="" if p.endswith("jconsole.log") else None) as f:
            text = f.read()
        return console_text(text) if p.endswith("jconsole.log") else text

    def command_line(self, commands, dedicated=True, logfile=2, raw_args=None):
        args = []
        if logfile is not None:
            args += ["+set", "logfile", str(logfile)]
        if dedicated is not None:
            args += ["+set", "dedicated", "1" if dedicated else "0"]
        if dedicated is False:
            # The pointer belongs to the whole display that the tests share:
            # a client that captured and clipped it would move it under the
            # others.  Tests of the mouse set in_mouse themselves and run on
            # a display of their own (game_window.py).
            args += ["+set", "in_mouse", "0"]
        for c in commands:
            words = shlex.split(c) if isinstance(c, str) else list(c)
            if not words:
                args.append("+")
                continue
            args.append("+" + words[0])
            args += words[1:]
        if raw_args:
            args += list(raw_args)
        return args

    def start(self, *commands, timeout=30, dedicated=True, logfile=2, raw_args=None, env=None):
        """Starts the engine and returns at once: a Running whose finish()
        gives the RunResult.  For tests that act on the engine while it
        runs (console_tool, files)."""
        if not os.path.exists(EXE):
            raise AssertionError("engine not built: %s" % EXE)
        exe = self.file("jexal3.exe")
        if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(EXE):
            shutil.copy2(EXE, exe)
        args = self.command_line(commands, dedicated, logfile, raw_args)
        command = ["sh", WINE_RUN, exe] + args
        run_env = dict(os.environ)
        if env:
            run_env.update(env)
        return Running(self, command, run_env, timeout)

    def run(self, *commands, **options):
        """Runs the engine with the given start-up commands until it exits,
        reports a fatal error or the timeout passes (options as start)."""
        return self.start(*commands, **options).finish()

    def console_tool(self, *args, timeout=10):
        """Runs consoletool on this directory's engine window: (exit code, output)."""
        if not os.path.exists(CONSOLE_TOOL):
            return None, ""
        image = os.path.basename(self.path) + "\\jexal3.exe"
        cmd = ["sh", WINE_RUN, CONSOLE_TOOL, "--image", image, "--timeout", str(timeout)] + list(args)
        try:
            r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout + 30)
        except subprocess.TimeoutExpired:
            return None, ""
        return r.returncode, r.stdout.decode("latin-1")

    def _close_fatal_window(self, proc):
        """Reads the fatal error box and closes the window; the engine then
        quits by itself.  Gives the error box text (None if unread)."""
        code, text = self.console_tool("error", timeout=5)
        box = text.strip() if code == 0 else None
        self.console_tool("close", timeout=5)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        return box


class Running:
    """An engine process started by EngineDir.start."""

    def __init__(self, directory, command, env, timeout):
        self.dir = directory
        self.command = command
        self.timeout = timeout
        self.started = time.monotonic()
        self.proc = subprocess.Popen(command, cwd=directory.path, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True, env=env)

    def log(self):
        return self.dir.read("basej3/jconsole.log", default="")

    def wait_for_log(self, text, timeout=20):
        """Waits until the log holds text (False when the engine ended or the
        time ran out first)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.log():
                return True
            if self.proc.poll() is not None:
                return text in self.log()
            time.sleep(0.05)
        return False

    def kill(self):
        """Ends the run at once (its whole process group) and gives the
        RunResult."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return self.finish()

    def finish(self):
        """Waits for the end (exit, fatal error or timeout) and gives the
        RunResult."""
        proc = self.proc
        log_path = self.dir.file("basej3/jconsole.log")
        fatal = False
        timed_out = False
        error_box = None
        while True:
            try:
                proc.wait(timeout=0.05)
                break
            except subprocess.TimeoutExpired:
                pass
            if not fatal and _log_has_fatal(log_path):
                fatal = True
                error_box = self.dir._close_fatal_window(proc)
                if proc.poll() is None:
                    _end(proc)
                break
            if time.monotonic() - self.started > self.timeout:
                timed_out = True
                _end(proc)
                break
        elapsed = time.monotonic() - self.started
        if proc.returncode is None:
            proc.wait(timeout=10)
        return RunResult(self.dir, proc.returncode, timed_out, fatal, elapsed, self.command, error_box)


def _log_has_fatal(path):
    try:
        with open(path, "r", errors="replace") as f:
            text = f.read()
    except OSError:
        return False
    return any(m in text for m in FATAL_MARKERS)


def _end(proc):
    """Ends a run that will not end by itself (fatal error window, hang)."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=10)


def engine_built():
    """True when the engine exists."""
    return os.path.exists(EXE)


def require(*artifacts):
    """Class decorator for tests that run built programs, modules or tools:
    when one is missing every test of the class fails, naming it.  (A
    skipped test would count as passed in the test run.)"""
    missing = [a for a in artifacts if not os.path.exists(a)]

    def wrap(cls):
        if missing:
            def setUp(self):
                self.fail("not built: " + ", ".join(missing))
            cls.setUp = setUp
            # Nothing the class prepares for its tests may run without them.
            cls.setUpClass = classmethod(lambda c: None)
        return cls
    return wrap
