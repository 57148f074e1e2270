"""The engine as a client of a real dedicated server (another engine process
running the sample game module) over UDP on 127.0.0.1: the challenge and the
connect request, the game state and the map, delta snapshots, user commands
the server module runs, reliable commands both ways, reconnect, the server's
disconnection, time-out, and the senders the client believes."""
import os
import re
import signal
import time
import unittest

from client_run import Client
from game_window import read_tga
from harness import EXE, require
from protoclient_driver import UdpPeer
from server_run import Server


def where(log):
    """The coordinates of the last answer to the client command "where"."""
    found = re.findall(r"^(-?\d+\.\d) (-?\d+\.\d) (-?\d+\.\d)$", log, re.M)
    return tuple(float(v) for v in found[-1]) if found else None


def ask_where(cl, timeout=20):
    """Asks the server module where the player is (client command "where")."""
    start = len(cl.log())
    cl.type("cmd where")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = where(cl.log()[start:])
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("no answer to where\n" + cl.log()[-2000:])


@require(EXE)
class RemoteServerTest(unittest.TestCase):
    def test_joins_plays_talks_reconnects_and_is_disconnected(self):
        with Server("cl-remote-server", module="sample") as srv, \
                Client("cl-remote", "connect 127.0.0.1:%d" % srv.port) as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-4000:])
            self.assertTrue(srv.wait_log("UnnamedPlayer entered the game"), srv.log()[-3000:])
            log = cl.log()
            self.assertIn("127.0.0.1:%d resolved to 127.0.0.1:%d" % (srv.port, srv.port), log)
            # The renderer was handed the world the server runs.
            out = cl.command("cg_where", "cg_where: origin")
            self.assertRegex(out, r"snapshot \d+ commands \d+ frames [1-9]")
            # Delta snapshots keep coming: the snapshot number grows.
            first = int(re.search(r"cg_where: origin .* snapshot (\d+)", out).group(1))
            time.sleep(1)
            out = cl.command("cg_where", "cg_where: origin")
            self.assertGreater(int(re.search(r"cg_where: origin .* snapshot (\d+)", out).group(1)), first + 5)

            # User commands: the server module walks the player forward.
            before = ask_where(cl)
            cl.type("+forward")
            time.sleep(1.5)
            cl.type("-forward")
            time.sleep(0.5)
            after = ask_where(cl)
            moved = ((after[0] - before[0]) ** 2 + (after[1] - before[1]) ** 2) ** 0.5
            self.assertGreater(moved, 40, (before, after))

            # A screenshot of the joined view: the module's status line is on
            # it, in its light yellow, at the top left.
            cl.command("screenshot", "Wrote screenshots/shot0000.tga")
            width, height, rows = read_tga(cl.dir.file("basej3/screenshots/shot0000.tga"))
            self.assertEqual((width, height), (640, 480))
            text = sum(1 for row in rows[6:20] for (r, g, b) in row[:320] if r > 100 and g > 100)
            self.assertGreater(text, 200, "no status line on the picture")
            # Below it the world from the player's eye: textured walls and
            # floor (without the world the view holds the clear colour and
            # the other entities' flat boxes, a handful of colours).
            below = set(p for row in rows[height // 4:] for p in row)
            self.assertGreater(len(below), 50, "no world on the picture")

            # Reliable commands both ways (a second apart: the server holds
            # back commands that follow each other closer).
            time.sleep(1.2)
            cl.type("say hello-from-the-client")
            self.assertTrue(srv.wait_log("hello-from-the-client"), srv.log()[-2000:])
            srv.rcon("gm_say hello-from-the-server")
            self.assertTrue(cl.wait_log("server: hello-from-the-server"), cl.log()[-2000:])

            # Reconnect: a new connection to the same server.
            start = len(cl.log())
            cl.type("reconnect")
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", start=start), cl.log()[-3000:])
            self.assertTrue(srv.wait_log("UnnamedPlayer entered the game", count=2), srv.log()[-3000:])

            # The server shuts down: the client is told and returns to the
            # main menu.
            start = len(cl.log())
            srv.stop()
            self.assertTrue(cl.wait_log("Server quit", start=start), cl.log()[-3000:])
            cl.command("ui_probe state", "ui_probe state: 1 ")
            result = cl.quit()
            result.check_clean_exit()
            self.assertNotIn("ERROR:", result.log)

    def test_a_silent_server_times_out(self):
        with Server("cl-timeout-server", module="sample") as srv, \
                Client("cl-timeout", "connect 127.0.0.1:%d" % srv.port, sets=[("cl_timeout", "2")]) as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp"), cl.log()[-4000:])
            os.killpg(srv.running.proc.pid, signal.SIGSTOP)
            try:
                self.assertTrue(cl.wait_log("Server connection timed out.", timeout=30), cl.log()[-3000:])
            finally:
                # (Typing into a window waits for every process's windows.)
                os.killpg(srv.running.proc.pid, signal.SIGCONT)
            cl.command("ui_probe state", "ui_probe state: 1 ")
            cl.quit().check_clean_exit()

    def test_answers_are_taken_only_from_the_server(self):
        # The server refuses the player: its refusal is the text the client
        # shows; a stranger's print to the client is not.
        with Server("cl-denied-server", "set g_denyConnect no-entry-for-tests", module="sample") as srv, \
                Client("cl-denied", "connect 127.0.0.1:%d" % srv.port) as cl:
            self.assertTrue(cl.wait_log("no-entry-for-tests"), cl.log()[-3000:])
            stranger = UdpPeer()
            try:
                stranger.send_oob("print\nforged-by-a-stranger\n", cl.port)
                stranger.send_oob("challengeResponse 1234", cl.port)
                time.sleep(1)
                cl.command("ui_probe state", "ui_probe state: 4 ")
            finally:
                stranger.close()
            self.assertNotIn("forged-by-a-stranger", cl.log())
            cl.quit().check_clean_exit()

    def test_challenge_answer_from_another_host_is_ignored(self):
        # A "server" that answers nothing, a stranger on another loopback
        # address, and the server's host answering from another port.
        server = UdpPeer()
        stranger = UdpPeer(host="127.0.0.2")
        other_port = UdpPeer()
        try:
            with Client("cl-challenge", "connect 127.0.0.1:%d" % server.port) as cl:
                deadline = time.monotonic() + 60
                while not server.packets and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(server.packets, cl.log()[-2000:])
                stranger.send_oob("challengeResponse 111", cl.port)
                time.sleep(1)
                cl.command("ui_probe state", "ui_probe state: 3 ")
                other_port.send_oob("challengeResponse 222", cl.port)
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    if any(data.startswith(b"\xff\xff\xff\xffconnect") for _, data, _ in other_port.packets):
                        break
                    time.sleep(0.05)
                self.assertTrue(any(data.startswith(b"\xff\xff\xff\xffconnect") for _, data, _ in other_port.packets))
                self.assertFalse(any(data.startswith(b"\xff\xff\xff\xffconnect") for _, data, _ in stranger.packets))
                cl.command("ui_probe state", "ui_probe state: 4 ")
                cl.quit().check_clean_exit()
        finally:
            server.close()
            stranger.close()
            other_port.close()


if __name__ == "__main__":
    unittest.main()
