"""A dedicated server (jexal3.exe under Wine) for the end-to-end tests that
talk to it over UDP on 127.0.0.1: its own data directory, a free port, the
server tests' game module, a remote-console password, and helpers to ask it
things from Python.

    with Server("name", "set sv_timeout 3") as srv:
        srv.port                      # its UDP port
        srv.rcon("status")            # the text the command printed
        srv.wait_log("timed out")

The game module is the server tests' "jbgamex86.dll" (tests/servergame): it
spawns each client at the map's info_player_start, moves it by its user
commands (forward moves +x, right moves -y, 1/16 unit per step, no
collision), answers the client commands "say", "echo", "score" and "flags",
and reads tg_* cvars.  module="sample" keeps the sample module jbgame
(tools/gamemod) that the sample content installs instead.
"""
import os
import re
import shutil
import time
import unittest

from harness import BUILD, EXE, EngineDir, require
from protoclient_driver import PROTOCLIENT, UdpPeer, free_udp_port

GAME_MODULE = os.path.join(BUILD, "tests", "servergame", "jbgamex86.dll")
RCON_PASSWORD = "e2e-rcon-secret"


def require_server_rig(test_case):
    """Class decorator: the tests fail when the engine, the game module or
    the protocol client is not built."""
    return require(EXE, PROTOCLIENT, GAME_MODULE)(test_case)


class Server:
    """One dedicated server run."""

    def __init__(self, name, *commands, map="jx_rooms", maxclients=8, dedicated=1, rcon=RCON_PASSWORD,
                 timeout=240, module=True, files=None, start=True, developer=0, port=None, game=None):
        self.port = port or free_udp_port()
        self.dir = EngineDir(name)
        # Files the engine writes (its log among them) go to the mod's
        # directory when there is one.
        self.game = game or "basej3"
        if module == "sample":
            # The sample module jbgame (tools/gamemod) that the sample
            # content installs in basej3; vm_game picks its form.
            pass
        elif module:
            # Native modules load from the base path joined with fs_game (the
            # base game's directory while fs_game is empty).
            shutil.copy(GAME_MODULE, self.dir.file("jbgamex86.dll"))
            shutil.copy(GAME_MODULE, self.dir.file("basej3/jbgamex86.dll"))
            if game:
                os.makedirs(self.dir.file(game), exist_ok=True)
                shutil.copy(GAME_MODULE, self.dir.file(game + "/jbgamex86.dll"))
        for rel, data in (files or {}).items():
            self.dir.write(rel, data)
        args = ["set net_port %d" % self.port, "set sv_maxclients %d" % maxclients]
        # Developer prints only where a test reads them: a print per client
        # packet (as "ignoring pre map_restart") only lengthens the log.
        if developer:
            args.append("set developer 1")
        if rcon is not None:
            args.append("set rconPassword %s" % rcon)
        if dedicated != 1:
            args.append("set dedicated %d" % dedicated)
        if game:
            args.append("set fs_game %s" % game)
        args += list(commands)
        if map:
            args.append("map %s" % map)
        self.commands = args
        self.timeout = timeout
        self.map = map
        self.running = None
        self.result = None
        self._lastRcon = 0.0
        self.peer = None
        if start:
            self.start()

    def start(self):
        """Starts the engine and waits until the server answers getinfo."""
        # A port free when it was drawn may be taken (by another test run on
        # this machine) before the engine binds it; the engine would then
        # move to the next port, and the test would talk to a stranger.
        for attempt in range(5):
            self.running = self.dir.start(*self.commands, timeout=self.timeout)
            if self._bound_own_port() or attempt == 4:
                break
            self.kill()
            self.result = None
            try:
                os.remove(self.dir.file(self.game + "/jconsole.log"))
            except OSError:
                pass
            old = "set net_port %d" % self.port
            self.port = free_udp_port()
            self.commands = ["set net_port %d" % self.port if c == old else c for c in self.commands]
        self.peer = UdpPeer()
        if self.map:
            end = time.monotonic() + 90
            while True:
                if self.peer.ask("getinfo ready", self.port, "infoResponse\n", timeout=0.5) is not None:
                    break
                log = self.log()
                # A drop error at the map's start leaves the process running
                # without a map.
                if "FATAL ERROR" in log or "\nERROR: " in log or not self.alive() or time.monotonic() > end:
                    self.kill()
                    raise AssertionError("server did not start\n" + log[-4000:])
        return self

    def log(self):
        return self.dir.read(self.game + "/jconsole.log", default="")

    def _bound_own_port(self, timeout=60):
        """Whether the engine opened its socket on self.port (False when the
        bind failed there); True when it cannot tell."""
        end = time.monotonic() + timeout
        pattern = re.compile(r"Opening IP socket: [^\n]*:%d\n([^\n]*)\n" % self.port)
        while time.monotonic() < end:
            m = pattern.search(self.log())
            if m:
                return "WSAEADDRINUSE" not in m.group(1)
            if not self.alive():
                return True
            time.sleep(0.05)
        return True

    def wait_log(self, text, timeout=30, count=1):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.log().count(text) >= count:
                return True
            if self.running.proc.poll() is not None:
                return self.log().count(text) >= count
            time.sleep(0.05)
        return False

    def alive(self):
        return self.running is not None and self.running.proc.poll() is None

    def ask(self, text, prefix, timeout=10):
        """A connectionless request from Python; the reply's text or None."""
        return self.peer.ask(text, self.port, prefix, timeout)

    def rcon(self, command, wait=1.0, password=None):
        """Runs a console command through the remote console and gives the
        printed text (all "print" replies that arrive within `wait` s of the
        last one)."""
        # Requests closer than 500 ms to the last accepted one are dropped.
        gap = time.monotonic() - self._lastRcon
        if gap < 0.6:
            time.sleep(0.6 - gap)
        start = len(self.peer.packets)
        self.peer.send_oob("rcon %s %s" % (password if password is not None else RCON_PASSWORD, command),
                           self.port)
        self._lastRcon = time.monotonic()
        text = ""
        end = time.monotonic() + 10
        last = None
        i = start
        while time.monotonic() < end:
            with self.peer._cond:
                packets = self.peer.packets[i:]
                i = len(self.peer.packets)
            for _, data, _ in packets:
                if data.startswith(b"\xff\xff\xff\xffprint\n"):
                    text += data[10:].decode("latin-1")
                    last = time.monotonic()
            if last is not None and time.monotonic() - last > wait:
                break
            time.sleep(0.05)
        return text

    def stop(self, timeout=15):
        """Quits through the remote console (the engine's own shutdown) and
        gives the RunResult; kills the process when it does not end."""
        if self.running is None:
            return self.result
        if self.alive():
            self.rcon("quit", wait=0.2)
            try:
                self.running.proc.wait(timeout=timeout)
            except Exception:
                pass
        return self.kill()

    def kill(self):
        if self.running is not None and self.result is None:
            self.result = self.running.kill()
        if self.peer:
            self.peer.close()
            self.peer = None
        return self.result

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False
