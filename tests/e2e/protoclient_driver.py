"""Runs the protocol test client (build/tests/protoclient.exe) under Wine and
talks to it: commands go to its standard input, its event lines come back
from its standard output (see tests/protoclient/pc_script.h for both).

    pc = ProtoClient()
    pc.do("server 127.0.0.1:%d" % port, "spawn 1 alice", "connect")
    pc.check("waitfor active")              # raises unless "ok waitfor active"
    lines = pc.do("cs 0")                   # the lines printed by those commands
    pc.close()

do() sends its commands followed by an "echo" marker and returns what was
printed up to the marker, so every call is synchronous with the client.
Also: free_udp_port() for servers of parallel tests, and MasterListener, a
UDP peer that records heartbeats.
"""
import itertools
import os
import re
import socket
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("JEXAL_BUILD") or os.path.join(SOURCE, "build")
PROTOCLIENT = os.path.join(BUILD, "tests", "protoclient.exe")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")

_markers = itertools.count()


def protoclient_built():
    return os.path.exists(PROTOCLIENT)


def free_udp_port():
    """A UDP port of 127.0.0.1 that is free now (and likely stays so)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
    finally:
        s.close()


def stats_lines(lines):
    """The clients' counter lines ("c<id> stats ...") among what a command
    printed: event lines of the clients can come in between."""
    return [l for l in lines if re.match(r"c\d+ stats ", l)]


class ProtoClient:
    """One protoclient.exe process (which may run many clients)."""

    def __init__(self, *commands, timeout=300):
        if not protoclient_built():
            raise AssertionError("protoclient not built: %s" % PROTOCLIENT)
        self.timeout = timeout
        self.lines = []
        self.errors = []
        self._cond = threading.Condition()
        self._ended = False
        cmd = ["sh", WINE_RUN, PROTOCLIENT] + list(commands) + ["stdin"]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._err = threading.Thread(target=self._read_errors, daemon=True)
        self._err.start()
        self.started = time.monotonic()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("latin-1").rstrip("\r\n")
            with self._cond:
                self.lines.append(line)
                self._cond.notify_all()
        with self._cond:
            self._ended = True
            self._cond.notify_all()

    def _read_errors(self):
        for raw in self.proc.stderr:
            self.errors.append(raw.decode("latin-1").rstrip("\r\n"))

    def send(self, *commands):
        data = "".join(c + "\n" for c in commands).encode("latin-1")
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise AssertionError("protoclient ended:\n" + self.transcript())

    def wait_line(self, text, timeout=30, start=0):
        """Index of the first line from start on that contains text."""
        end = time.monotonic() + timeout
        with self._cond:
            i = start
            while True:
                while i < len(self.lines):
                    if text in self.lines[i]:
                        return i
                    i += 1
                left = end - time.monotonic()
                if left <= 0 or self._ended:
                    raise AssertionError("no line with %r in protoclient output:\n%s" % (text, self.transcript()))
                self._cond.wait(min(left, 0.5))

    def do(self, *commands, timeout=120):
        """Runs the commands; gives the lines printed while they ran."""
        marker = "sync%d" % next(_markers)
        with self._cond:
            start = len(self.lines)
        self.send(*(list(commands) + ["echo " + marker]))
        end = self.wait_line("echo " + marker, timeout=timeout, start=start)
        with self._cond:
            return self.lines[start:end]

    def check(self, *commands, timeout=120):
        """Runs the commands and raises on any "fail" line among their output."""
        out = self.do(*commands, timeout=timeout)
        failed = [l for l in out if l.startswith("fail ")]
        if failed:
            raise AssertionError("protoclient check failed: %s\n%s" % (failed, self.transcript()))
        return out

    def all_lines(self):
        with self._cond:
            return list(self.lines)

    def grep(self, text, client=None):
        prefix = "c%d " % client if client is not None else ""
        return [l for l in self.all_lines() if text in l and l.startswith(prefix)]

    def transcript(self, last=150):
        with self._cond:
            tail = self.lines[-last:]
        return "\n".join(tail) + ("\n--- stderr ---\n" + "\n".join(self.errors[-20:]) if self.errors else "")

    def close(self, timeout=20):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except AssertionError:
                pass
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.kill()
        self._close_pipes()
        return self.proc.returncode

    def kill(self):
        try:
            os.killpg(self.proc.pid, 9)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        self._close_pipes()

    def _close_pipes(self):
        self._reader.join(timeout=5)
        self._err.join(timeout=5)
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                f.close()
            except (OSError, ValueError):
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if exc[0] is None:
            self.close()
        else:
            self.kill()
        return False


def run_protoclient(*commands, timeout=120):
    """Runs a whole script given as arguments: (exit code, output lines)."""
    cmd = ["sh", WINE_RUN, PROTOCLIENT] + list(commands)
    try:
        r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                           start_new_session=True)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode("latin-1")
        raise AssertionError("protoclient timed out:\n" + out[-4000:])
    return r.returncode, r.stdout.decode("latin-1").splitlines()


class UdpPeer:
    """A Python UDP socket on 127.0.0.1 (or another loopback address: the
    whole of 127.0.0.0/8 is the machine itself) that records what it
    receives."""

    def __init__(self, port=0, host="127.0.0.1"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, port))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.packets = []
        self._cond = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            try:
                data, addr = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                if self._stop:
                    break
                continue
            with self._cond:
                self.packets.append((time.monotonic(), data, addr))
                self._cond.notify_all()

    def send(self, data, port, host="127.0.0.1"):
        self.sock.sendto(data, (host, port))

    def send_oob(self, text, port):
        self.send(b"\xff\xff\xff\xff" + (text.encode("latin-1") if isinstance(text, str) else text), port)

    def wait(self, predicate, timeout=20, start=0):
        """First packet from index start on whose data satisfies predicate."""
        end = time.monotonic() + timeout
        with self._cond:
            i = start
            while True:
                while i < len(self.packets):
                    if predicate(self.packets[i][1]):
                        return i
                    i += 1
                left = end - time.monotonic()
                if left <= 0:
                    return -1
                self._cond.wait(min(left, 0.5))

    def wait_prefix(self, prefix, timeout=20, start=0):
        if isinstance(prefix, str):
            prefix = prefix.encode("latin-1")
        i = self.wait(lambda d: d.startswith(b"\xff\xff\xff\xff" + prefix), timeout, start)
        return None if i < 0 else self.packets[i][1][4:].decode("latin-1")

    def ask(self, text, port, prefix, timeout=10):
        """Sends a connectionless text and waits for a reply starting with prefix."""
        with self._cond:
            start = len(self.packets)
        self.send_oob(text, port)
        if isinstance(prefix, str):
            prefix = prefix.encode("latin-1")
        i = self.wait(lambda d: d.startswith(b"\xff\xff\xff\xff" + prefix), timeout, start)
        return None if i < 0 else self.packets[i][1][4:].decode("latin-1")

    def count(self, predicate):
        with self._cond:
            return sum(1 for p in self.packets if predicate(p[1]))

    def close(self):
        self._stop = True
        self.sock.close()
        self._thread.join(timeout=2)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class MasterListener(UdpPeer):
    """A master server's listening side: records the heartbeats it gets."""

    def heartbeats(self):
        with self._cond:
            return [(t, d[4:].decode("latin-1"), a) for (t, d, a) in self.packets
                    if d.startswith(b"\xff\xff\xff\xffheartbeat ")]

    def wait_heartbeats(self, n, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if len(self.heartbeats()) >= n:
                return self.heartbeats()
            time.sleep(0.05)
        return self.heartbeats()
