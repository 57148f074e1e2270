"""End-to-end robustness: random and mutated packets, connectionless and
sequenced, never crash a dedicated server.  Connectionless ones come from
Python peers (seeded), sequenced ones from protocol test clients that are
connected (their packets pass the channel and reach the message parser);
the server must still answer and take new clients afterwards."""
import os
import random
import sys
import time
import unittest

from protoclient_driver import ProtoClient, UdpPeer
from server_run import RCON_PASSWORD, Server, require_server_rig

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wire"))
import wiremodel  # noqa: E402

OOB = b"\xff\xff\xff\xff"
WORDS = [b"getinfo", b"getstatus", b"getchallenge", b"connect", b"rcon", b"disconnect", b"heartbeat",
         b"ipAuthorize", b"CONNECT", b"GetInfo", b""]


def junk(r, n):
    return bytes(r.getrandbits(8) for _ in range(n))


def connectionless_packet(r):
    kind = r.randrange(8)
    if kind == 0:
        return OOB + junk(r, r.randrange(0, 1400))
    if kind == 1:
        # A known command with junk, quotes, backslashes and very long words.
        args = b" ".join(r.choice([junk(r, r.randrange(1, 40)), b'"' * r.randrange(1, 5),
                                   b"\\" * r.randrange(1, 9), b"x" * r.randrange(100, 2000)])
                         for _ in range(r.randrange(0, 5)))
        return OOB + r.choice(WORDS) + b" " + args
    if kind == 2:
        # A connect request whose packed part is junk (unpacked by the server).
        return OOB + b"connect " + junk(r, r.randrange(0, 600))
    if kind == 3:
        # A packed connect request with hostile user info.
        info = "".join(r.choice(["\\protocol\\68", "\\challenge\\%d" % r.randrange(-5, 5),
                                 "\\jport\\%d" % r.randrange(-70000, 70000), "\\name\\" + "n" * r.randrange(0, 900),
                                 "\\rate\\%d" % r.randrange(-10, 10 ** 6), "\\snaps\\%d" % r.randrange(-5, 100),
                                 "\\handicap\\%d" % r.randrange(-5, 500), "\\\\\\", "\\ip\\1.2.3.4"])
                       for _ in range(r.randrange(1, 12)))
        return wiremodel.pack(OOB + ('connect "%s"' % info).encode("latin-1"), 12)
    if kind == 4:
        return OOB + b"rcon " + (RCON_PASSWORD.encode() if r.random() < 0.2 else junk(r, 8)) + b" " + \
            r.choice([b"", b"\"", b";;;", b"echo " + junk(r, 50)])
    if kind == 5:
        return OOB[:r.randrange(0, 4)]
    if kind == 6:
        return OOB + b"getstatus " + b"c" * r.randrange(0, 1300)
    # Not connectionless: a channel header of a client nobody knows.
    return junk(r, r.randrange(4, 1400))


@require_server_rig
class FuzzTest(unittest.TestCase):
    def test_random_and_mutated_packets_never_crash_the_server(self):
        with Server("sv-fuzz", "set sv_floodProtect 0", "set sv_reconnectlimit 0", maxclients=8,
                    developer=0) as srv, \
                ProtoClient("server 127.0.0.1:%d" % srv.port, "option fps 40") as pc:
            pc.check("spawn 4 fz", "print none", "connect", "waitfor -t 30000 active")
            r = random.Random(4242)
            peers = [UdpPeer() for _ in range(4)]
            try:
                for round_ in range(6):
                    for _ in range(400):
                        peer = r.choice(peers)
                        peer.send(connectionless_packet(r), srv.port)
                    # Sequenced junk on every connected client; dropped
                    # clients come back for the next round.
                    pc.do("select all", "fuzz 150 %d" % (round_ + 1), "wait 500")
                    self.assertTrue(srv.alive(), srv.log()[-3000:])
                    pc.do("select all", "rejoin", "waitfor -t 30000 active", timeout=60)
                    self.assertIsNotNone(srv.ask("getinfo alive%d" % round_, "infoResponse\n", timeout=10),
                                         srv.log()[-3000:])
            finally:
                for p in peers:
                    p.close()

            log = srv.log()
            self.assertNotIn("FATAL ERROR", log)
            self.assertNotIn("Server crashed", log)
            # A fresh client still gets in and plays.
            with ProtoClient("server 127.0.0.1:%d" % srv.port) as fresh:
                fresh.check("spawn 1 after", "connect", "waitfor -t 30000 active", "waitfor snaps 10")


if __name__ == "__main__":
    unittest.main()
