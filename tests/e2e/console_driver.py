"""Runs the real engine under Wine and drives its console window from
outside through consoletool.exe (tests/wintools).

Each run uses a private directory holding a copy of the executable under a
name of its own, so that the console window can be told apart from the
windows of engines that other tests run at the same time, and so that
per-program Wine settings (AppDefaults) apply to this run only.
"""
import os
import shutil
import subprocess
import tempfile
import time
import uuid

BUILD = os.environ.get("JEXAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
ENGINE = os.path.join(BUILD, "jexal3.exe")
CONSOLETOOL = os.path.join(BUILD, "tests", "wintools", "consoletool.exe")
WINE = shutil.which("wine") or "wine"


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    if "JEXAL_WINEPREFIX" in env and "WINEPREFIX" not in env:
        env["WINEPREFIX"] = env["JEXAL_WINEPREFIX"]
    return env


def set_windows_version(exe_name, version):
    """Per-program Windows version Wine reports (win98, win95, nt40, win31)."""
    key = "HKCU\\Software\\Wine\\AppDefaults\\%s" % exe_name
    subprocess.run([WINE, "reg", "add", key, "/v", "Version", "/d", version, "/f"],
                   env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, timeout=60, check=False)


def cvar_line(name, value):
    """How the console's answer to a cvar's name begins: its name and value
    (the colour reset and the default follow)."""
    return '"%s" is:"%s' % (name, value)


class EngineRun:
    """One engine process.  Use as a context manager; the process is always
    ended (killed if need be) on exit."""

    def __init__(self, args, tag="run", version=None, timeout=60):
        self.tag = "j3%s%s" % (tag, uuid.uuid4().hex[:8])
        self.exe_name = self.tag + ".exe"
        self.dir = tempfile.mkdtemp(prefix="jexal_e2e_")
        shutil.copy(ENGINE, os.path.join(self.dir, self.exe_name))
        # The working directory is the base path: it needs the base game
        # (at least its default.cfg) or start-up ends in a fatal error.
        sample = os.path.join(BUILD, "sample", "basej3")
        if os.path.isdir(sample):
            shutil.copytree(sample, os.path.join(self.dir, "basej3"))
        if version:
            set_windows_version(self.exe_name, version)
        self.args = list(args)
        dedicated = any(a == "dedicated" and b == "1" for a, b in zip(self.args, self.args[1:]))
        if not dedicated:
            # A client starts without the mouse: the pointer belongs to the
            # whole display the tests share (harness.py says more).
            self.args = ["+set", "in_mouse", "0"] + self.args
        self.timeout = timeout
        self.proc = None
        self.deadline = None

    def __enter__(self):
        self.deadline = time.monotonic() + self.timeout
        self.proc = subprocess.Popen([WINE, self.exe_name] + self.args, cwd=self.dir, env=wine_env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def remaining(self):
        return max(1.0, self.deadline - time.monotonic())

    def tool(self, *args, timeout=10):
        """Runs consoletool on this run's console window: (exit code, output)."""
        cmd = [WINE, CONSOLETOOL, "--image", self.exe_name, "--timeout", str(timeout)] + list(args)
        try:
            r = subprocess.run(cmd, env=wine_env(), stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=timeout + 30)
        except subprocess.TimeoutExpired:
            return 124, ""
        return r.returncode, r.stdout.decode("latin-1")

    def output(self):
        return self.tool("read")[1]

    def wait_for_output(self, text, timeout=60):
        """Polls the output box until it holds text; gives the whole output.
        (A loaded machine can take many seconds to start the first helper
        program of a fresh window station: the wait is generous.)"""
        end = time.monotonic() + timeout
        out = ""
        while time.monotonic() < end:
            out = self.output()
            if text in out:
                return out
            time.sleep(0.1)
        raise AssertionError("%r not in console output (engine exit code %r, window %r):\n%s"
                             % (text, self.proc.poll(), self.tool("state", timeout=1), out))

    def type(self, line):
        code, _ = self.tool("type", line)
        if code != 0:
            raise AssertionError("could not type %r (consoletool exit %d)" % (line, code))

    def state(self):
        code, out = self.tool("state")
        if code != 0:
            return None
        return dict(item.split("=") for item in out.split())

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
