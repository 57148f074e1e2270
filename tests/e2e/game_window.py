"""A private X display for tests that type into the game window.

Keyboard focus and the pointer belong to the whole display: an engine of
another test opening its windows on the shared display could take the focus
in the middle of a typed line.  Each test that sends input starts its own
Xvfb; the engine runs on it (its Wine programs share the one wine server)
and xdotool talks to it.

    with PrivateDisplay() as x:
        run = d.start(..., dedicated=False, env=x.env)
        x.wait_for_window(GAME_WINDOW)
        x.focus(GAME_WINDOW)
        x.type("echo hi")
        x.key("Return")
"""

import os
import subprocess
import time

GAME_WINDOW = "^Pellion J3$"


class PrivateDisplay:
    def __init__(self, width=1024, height=768):
        self.size = "%dx%dx24" % (width, height)
        self.proc = None
        self.display = None

    def __enter__(self):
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
                        return self
                    time.sleep(0.05)
                proc.kill()
                proc.wait()
            n = 300 + (n - 299) % 400
        raise AssertionError("no free X display for a private Xvfb")

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    @property
    def env(self):
        return {"DISPLAY": self.display}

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
