"""The engine as a client (jexal3.exe under Wine, not dedicated) for the
end-to-end tests: its own data directory with the sample content (the
sample client game and user-interface modules among it), a UDP port of its
own, a window on the virtual display, and console lines typed into it from
outside.

    with Client("name", "connect 127.0.0.1:%d" % srv.port) as cl:
        cl.wait_log("cgame: loaded maps/jx_rooms.bsp")
        cl.type("cg_where")
        cl.wait_log("cg_where: origin")

The message of the day is off (it would look up a host name), the window is
640 x 480 and windowed; vm_cgame and vm_ui pick the modules' form.  The
client draws at most 40 frames a second with two of Mesa's software
rasteriser threads: many test runs share the machine, and some of them
measure real time.
"""
import time

from harness import EngineDir
from protoclient_driver import free_udp_port


class Client:
    """One client run."""

    def __init__(self, name, *commands, timeout=240, vm=None, sets=(), start=True):
        self.dir = EngineDir(name)
        self.port = free_udp_port()
        args = ["set cl_motd 0", "set r_mode 3", "set r_fullscreen 0", "set net_ip 127.0.0.1",
                "set net_port %d" % self.port, "set com_maxfps 40"]
        if vm is not None:
            args += ["set vm_cgame %d" % vm, "set vm_ui %d" % vm]
        args += ["set %s %s" % (k, v) for k, v in sets]
        self.commands = args + list(commands)
        self.timeout = timeout
        self.running = None
        self.result = None
        if start:
            self.start()

    def start(self):
        self.running = self.dir.start(*self.commands, timeout=self.timeout, dedicated=False,
                                      env={"LP_NUM_THREADS": "2"})
        return self

    def log(self):
        return self.dir.read("basej3/jconsole.log", default="")

    def wait_log(self, text, timeout=60, count=1, start=0):
        """Waits until the log holds text (count times after position
        start); False when the engine ended or the time ran out first."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.log()[start:].count(text) >= count:
                return True
            if not self.alive():
                return self.log()[start:].count(text) >= count
            time.sleep(0.05)
        return False

    def type(self, line):
        """Types a console line into the engine's console window."""
        code, _ = self.dir.console_tool("type", line, timeout=30)
        if code != 0:
            raise AssertionError("could not type %r into the client (%s)\n%s" % (line, code, self.log()[-3000:]))

    def command(self, line, answer, timeout=30):
        """Types a line and waits for a text its answer holds; gives the log
        from the line on."""
        start = len(self.log())
        self.type(line)
        if not self.wait_log(answer, timeout=timeout, start=start):
            raise AssertionError("no %r after %r\n%s" % (answer, line, self.log()[-4000:]))
        return self.log()[start:]

    def alive(self):
        return self.running is not None and self.running.proc.poll() is None

    def quit(self, timeout=30):
        """Quits through the console and gives the RunResult."""
        if self.running is None:
            return self.result
        if self.alive():
            try:
                self.type("quit")
            except AssertionError:
                pass
        end = time.monotonic() + timeout
        while self.alive() and time.monotonic() < end:
            time.sleep(0.1)
        return self.kill()

    def kill(self):
        if self.running is not None and self.result is None:
            self.result = self.running.kill()
        return self.result

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False
