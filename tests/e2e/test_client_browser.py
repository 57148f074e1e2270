"""The server browser in the real program against fake servers written here:
a master that answers "getservers" with a list, game servers that answer
"getinfo" and "getstatus", a stranger whose list must be ignored; and the
LAN scan, whose broadcasts go out only in a private network namespace
(scripts/netns-run) where fake LAN servers listen on the scan's ports."""
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

import harness
from client_run import Client

OOB = b"\xff\xff\xff\xff"


class FakeServer(threading.Thread):
    """A UDP socket on 127.0.0.1 (or the address given) answering
    connectionless requests through `answer` (request text -> reply bytes
    or None); every request is kept in `requests`."""

    def __init__(self, answer, address=("127.0.0.1", 0)):
        super().__init__(daemon=True)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(address)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.answer = answer
        self.requests = []
        self.running = True
        self.start()

    def run(self):
        while self.running:
            try:
                data, sender = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data.startswith(OOB):
                continue
            text = data[4:].decode("latin-1")
            self.requests.append((text, sender))
            reply = self.answer(text)
            if reply is not None:
                self.sock.sendto(OOB + reply, sender)

    def wait_request(self, prefix, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for text, _ in self.requests:
                if text.startswith(prefix):
                    return text
            time.sleep(0.05)
        return None

    def stop(self):
        self.running = False
        self.join(2)
        self.sock.close()


def info_answer(name, players=0, note=""):
    """Answers as a game server: the info string, then (when given) a note
    the client prints."""
    def answer(text):
        if text.startswith("getinfo"):
            return ("infoResponse\n\\protocol\\68\\hostname\\%s\\mapname\\jx_rooms\\clients\\%d"
                    "\\sv_maxclients\\8\\gametype\\0%s" % (name, players, "\0" + note if note else "")).encode()
        if text.startswith("getstatus"):
            return ("statusResponse\n\\sv_hostname\\%s\\mapname\\jx_rooms\n12 33 \"first player\"\n"
                    "4 71 \"second\"\n" % name).encode()
        return None
    return answer


def server_list(ports):
    body = b"getserversResponse"
    for port in ports:
        body += b"\\" + bytes([127, 0, 0, 1, port >> 8, port & 0xFF])
    return body + b"\\EOT\0\0\0"


@harness.require(harness.EXE)
class ClientBrowserTest(unittest.TestCase):
    def test_master_list_pings_and_status_against_fake_servers(self):
        games = [FakeServer(info_answer("fake%d" % i, i)) for i in range(3)]
        master = FakeServer(lambda t: server_list([g.port for g in games]) if t.startswith("getservers") else None)
        stranger = FakeServer(lambda t: None)
        self.addCleanup(lambda: [s.stop() for s in games + [master, stranger]])
        with Client("cl-browser", timeout=300,
                    sets=[("sv_master1", "127.0.0.1:%d" % master.port), ("developer", "1")]) as cl:
            self.assertTrue(cl.wait_log("ui: started", timeout=90), cl.log()[-3000:])
            cl.command("globalservers 0", "usage: globalservers <master# 0-1> <protocol> [keywords]")
            out = cl.command("globalservers 0 68 full empty", "3 servers parsed (total 3)")
            self.assertIn("Requesting servers from the master...", out)
            self.assertEqual(master.wait_request("getservers"), "getservers 68 full empty")
            self.assertIn("server: 0 ip: 127.0.0.1:%d" % games[0].port, out)

            # A list from anyone else is not taken.
            start = len(cl.log())
            stranger.sock.sendto(OOB + server_list([1000, 1001]), ("127.0.0.1", cl.port))
            self.assertTrue(cl.wait_log("ignored: not the master asked", start=start), cl.log()[start:][-2000:])
            self.assertNotIn("servers parsed", cl.log()[start:])

            # A ping gets its answer from the server pinged.
            out = cl.command("ping 127.0.0.1:%d" % games[1].port, "ms from 127.0.0.1:%d" % games[1].port)
            self.assertRegex(out, r"ping time \d+ms from 127\.0\.0\.1:%d" % games[1].port)
            self.assertEqual(games[1].wait_request("getinfo"), "getinfo xxx")
            cl.command("ping", "usage: ping [server]")

            # The status query prints the settings and the players.
            out = cl.command("serverstatus 127.0.0.1:%d" % games[2].port, "second")
            self.assertIn("Server settings:\nsv_hostname             fake2\nmapname                 jx_rooms\n", out)
            self.assertIn("Players:\nnum: score: ping: name:\n0    12     33    \"first player\"\n"
                          "1    4      71    \"second\"\n", out)
            cl.command("serverstatus", "Usage: serverstatus [server]")
            cl.command("showip", "IP:")
            cl.quit().check_clean_exit()

    def test_lan_scan_in_a_private_network(self):
        for tool in ("unshare", "ip", "mount", "flock"):
            self.assertIsNotNone(__import__("shutil").which(tool), "missing tool: " + tool)
        netns_run = os.path.join(harness.SOURCE if hasattr(harness, "SOURCE") else
                                 os.environ["JEXAL_SOURCE"], "scripts", "netns-run")
        r = subprocess.run(["sh", netns_run, sys.executable, os.path.abspath(__file__), "lan"],
                           capture_output=True, timeout=600, env=dict(os.environ))
        out = r.stdout.decode(errors="replace") + r.stderr.decode(errors="replace")
        self.assertEqual(r.returncode, 0, out[-6000:])
        self.assertIn("LAN SCAN OK", out)


def lan_scan_inside_namespace():
    """Run by netns-run: a broadcast route over the loopback interface, fake
    LAN servers on two of the four scan ports, the engine scanning."""
    subprocess.run("ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev lo && "
                   "ip route add 255.255.255.255 dev lo src 10.77.0.1", shell=True, check=True)
    lan = [FakeServer(info_answer("lan%d" % k, note="lan%d is here" % k), ("0.0.0.0", 27960 + k)) for k in (0, 2)]
    with Client("cl-lan", timeout=300, sets=[("developer", "1")]) as cl:
        assert cl.wait_log("ui: started", timeout=90), cl.log()[-3000:]
        out = cl.command("localservers", "Scanning for servers on the local network...")
        for server in lan:
            assert server.wait_request("getinfo xxx", timeout=30), "no broadcast reached port %d" % server.port
        time.sleep(1.0)
        # Both rounds reached both servers: each was asked twice.
        for server in lan:
            asked = [t for t, _ in server.requests if t == "getinfo xxx"]
            assert len(asked) == 2, (server.port, server.requests)
        # Their answers came back to the client and were read.
        for k in (0, 2):
            assert cl.wait_log(":%d: lan%d is here\n" % (27960 + k, k), timeout=10), cl.log()[-3000:]
        log = cl.log()
        assert "Different protocol" not in log
        cl.quit().check_clean_exit()
    for server in lan:
        server.stop()
    print("LAN SCAN OK")


if __name__ == "__main__":
    if sys.argv[1:] == ["lan"]:
        lan_scan_inside_namespace()
    else:
        unittest.main()
