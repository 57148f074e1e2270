"""A private X display and a wine server of its own for tests that type
into the game window.

Keyboard focus and the pointer belong to the whole display: an engine of
another test opening its windows on the shared display could take the focus
in the middle of a typed line.  The wine server has a focus of its own as
well: it hands every key to the foreground window of its desktop, whichever
display the key was typed on, so an engine of another test that comes to
the front on the shared display would get the keys typed here.  Each test
that sends input therefore starts its own Xvfb and runs the engine on a wine
prefix of its own (a copy of the test prefix, made once; the tests that
type take turns on it, as the wine server is one per prefix), and xdotool
talks to that display.

    with PrivateDisplay() as x:
        run = d.start(..., dedicated=False, env=x.env)
        x.wait_for_window(GAME_WINDOW)
        x.focus(GAME_WINDOW)
        x.type("echo hi")
        x.key("Return")
"""

import fcntl
import os
import shutil
import struct
import subprocess
import time

from harness import CONSOLE_TOOL, WINE_RUN

GAME_WINDOW = "^Pellion J3$"


def _shared_prefix():
    return (os.environ.get("WINEPREFIX") or os.environ.get("JEXAL_WINEPREFIX")
            or os.path.join(os.path.expanduser("~"), ".cache", "jexal", "wineprefix"))


class PrivateDisplay:
    def __init__(self, width=1024, height=768):
        self.size = "%dx%dx24" % (width, height)
        self.proc = None
        self.display = None
        self.prefix = None
        self.lock = None

    def __enter__(self):
        self._take_prefix()
        try:
            self._start_display()
            self._start_wine()
        except BaseException:
            self._give_back_prefix()
            raise
        return self

    def _wine_env(self):
        env = dict(os.environ)
        env["WINEPREFIX"] = self.prefix
        env["JEXAL_WINEPREFIX"] = self.prefix
        env["WINEDEBUG"] = "-all"
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def _wineserver(self, *args):
        subprocess.run(["wineserver"] + list(args), env=self._wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def _take_prefix(self):
        shared = _shared_prefix()
        prefix = shared.rstrip("/") + "-seat"
        self.lock = open(prefix + ".lock", "a")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            tmp = "%s.tmp.%d" % (prefix, os.getpid())
            shutil.rmtree(tmp, ignore_errors=True)
            subprocess.run(["cp", "-a", shared, tmp], check=True, timeout=600)
            shutil.rmtree(prefix, ignore_errors=True)
            os.rename(tmp, prefix)
        self.prefix = prefix

    def _start_wine(self):
        # A server left by a run that was killed goes first; then the
        # server and Wine's service processes start with their standard
        # handles on /dev/null (started later by the engine they would hold
        # its pipes open).
        self._wineserver("-k")
        self._wineserver("-w")
        self._wineserver("-p")
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self._wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def _give_back_prefix(self):
        if self.prefix:
            self._wineserver("-k")
            self._wineserver("-w")
            self.prefix = None
        if self.lock:
            fcntl.flock(self.lock, fcntl.LOCK_UN)
            self.lock.close()
            self.lock = None

    def _start_display(self):
        n = 300 + os.getpid() % 400
        for _ in range(400):
            if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
                proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", self.size, "-nolisten", "tcp"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                deadline = time.time() + 10
                while time.time() < deadline and proc.poll() is None:
                    if os.path.exists("/tmp/.X11-unix/X%d" % n):
                        self.proc = proc
                        self.display = ":%d" % n
                        return
                    time.sleep(0.05)
                proc.kill()
                proc.wait()
            n = 300 + (n - 299) % 400
        raise AssertionError("no free X display for a private Xvfb")

    def __exit__(self, *exc):
        # The engine's processes end with their wine server, before their
        # display goes.
        self._give_back_prefix()
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    @property
    def env(self):
        return {"DISPLAY": self.display, "WINEPREFIX": self.prefix, "JEXAL_WINEPREFIX": self.prefix}

    def xdotool(self, *args, check=True):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        if check and r.returncode != 0:
            raise AssertionError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr.decode()))
        return r.stdout.decode()

    def window(self, name):
        out = self.xdotool("search", "--name", name, check=False).split()
        return out[0] if out else None

    def wait_for_window(self, name, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            w = self.window(name)
            if w:
                return w
            time.sleep(0.2)
        raise AssertionError("no window named %r appeared" % name)

    def focus(self, name):
        w = self.wait_for_window(name)
        self.xdotool("windowfocus", "--sync", w)
        time.sleep(0.3)

    def key(self, *keys, delay=60):
        self.xdotool("key", "--delay", delay, *keys)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def type(self, text, delay=40):
        self.xdotool("type", "--delay", delay, text)

    def move_mouse_by(self, dx, dy):
        self.xdotool("mousemove_relative", "--", dx, dy)

    def mouse_down(self, button=1):
        self.xdotool("mousedown", button)

    def mouse_up(self, button=1):
        self.xdotool("mouseup", button)

    def console(self, d, line, timeout=30):
        """Types a console line into the engine's console window (window
        messages, no key events: the game window keeps the focus and the
        key catchers stay as they are)."""
        image = os.path.basename(d.path) + "\\jexal3.exe"
        cmd = ["sh", WINE_RUN, CONSOLE_TOOL, "--image", image, "--timeout", str(timeout), "type", line]
        r = subprocess.run(cmd, env=self._wine_env(), stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout + 30)
        if r.returncode != 0:
            raise AssertionError("could not type %r into the console window: %s" % (line, r.stderr.decode()))


def start_client(d, x, *commands, timeout=120):
    """A windowed client on the private display, started and focused."""
    run = d.start("set r_fullscreen 0", "set developer 1", *commands, dedicated=False, timeout=timeout,
                  env=x.env)
    if not run.wait_for_log("--- Common Initialization Complete ---", timeout=90):
        run.finish()
        raise AssertionError("the client did not start:\n" + run.log()[-3000:])
    x.focus(GAME_WINDOW)
    return run


def read_tga(path):
    """Width, height and rows (top first) of (r, g, b) of an uncompressed TGA."""
    with open(path, "rb") as f:
        data = f.read()
    idlen, kind, bits, desc = data[0], data[2], data[16], data[17]
    width, height = struct.unpack("<HH", data[12:16])
    if kind != 2 or bits not in (24, 32):
        raise AssertionError("not an uncompressed true-colour TGA: type %d, %d bits" % (kind, bits))
    step = bits // 8
    pixels = data[18 + idlen:]
    rows = []
    for y in range(height):
        row = pixels[y * width * step:(y + 1) * width * step]
        rows.append([(row[x * step + 2], row[x * step + 1], row[x * step]) for x in range(width)])
    if not desc & 0x20:
        rows.reverse()
    return width, height, rows
