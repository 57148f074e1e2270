"""End-to-end: a public dedicated server (dedicated 2) sends heartbeats to a
master listener on loopback: at map start, when the first client connects,
on the heartbeat command and twice when it shuts down."""
import time
import unittest

from protoclient_driver import MasterListener, ProtoClient
from server_run import Server, require_server_rig

GAME_NAME = "JexalBrevel-1"


@require_server_rig
class HeartbeatTest(unittest.TestCase):
    def test_heartbeats_reach_the_master(self):
        with MasterListener() as master:
            # sv_master2..5 are empty by default.
            with Server("sv-master", "set sv_master1 127.0.0.1:%d" % master.port, dedicated=2) as srv:
                beats = master.wait_heartbeats(1, timeout=20)
                self.assertGreaterEqual(len(beats), 1, srv.log()[-3000:])
                self.assertEqual(beats[0][1], "heartbeat %s\n" % GAME_NAME)
                self.assertTrue(srv.wait_log("Sending heartbeat to 127.0.0.1:%d" % master.port))
                self.assertIn("Resolving 127.0.0.1:%d" % master.port, srv.log())
                self.assertIn("127.0.0.1:%d resolved to 127.0.0.1:%d" % (master.port, master.port), srv.log())

                # A master asks the server about itself from its own port.
                reply = master.ask("getinfo m1", srv.port, "infoResponse\n")
                self.assertIsNotNone(reply)
                self.assertIn("\\challenge\\m1", reply)

                # The next one is five minutes away unless something forces it:
                # the first client to connect does.
                time.sleep(1.0)
                before = len(master.heartbeats())
                with ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
                    pc.check("spawn 1 pub", "connect", "waitfor -t 30000 active")
                    self.assertGreater(len(master.wait_heartbeats(before + 1, timeout=10)), before)
                    # The heartbeat command forces one as well.
                    before = len(master.heartbeats())
                    srv.rcon("heartbeat")
                    self.assertGreater(len(master.wait_heartbeats(before + 1, timeout=10)), before)
                    pc.check("disconnect", "wait 300")

                # Going down, the server sends two at once.
                before = len(master.heartbeats())
                srv.rcon("killserver")
                beats = master.wait_heartbeats(before + 2, timeout=10)
                self.assertGreaterEqual(len(beats) - before, 2)
                self.assertLess(beats[before + 1][0] - beats[before][0], 1.0)

    def test_a_plain_dedicated_server_sends_none(self):
        with MasterListener() as master:
            with Server("sv-private", "set sv_master1 127.0.0.1:%d" % master.port) as srv:
                srv.rcon("heartbeat")
                time.sleep(2)
                self.assertEqual(master.heartbeats(), [])

    def test_master_without_a_port_gets_the_master_port(self):
        with MasterListener() as master:
            with Server("sv-master-port", "set sv_master1 127.0.0.1:%d" % master.port,
                        "set sv_master2 127.0.0.1", dedicated=2) as srv:
                self.assertTrue(srv.wait_log("127.0.0.1 resolved to 127.0.0.1:27950"), srv.log()[-3000:])
                self.assertGreaterEqual(len(master.wait_heartbeats(1)), 1)

    def test_two_engines_exchange_datagrams(self):
        # Two public servers, each the other's master: each one's heartbeat
        # reaches the other engine over UDP, which reports it as a packet it
        # has no answer for.
        with Server("sv-peer-a", dedicated=2, developer=1) as a:
            with Server("sv-peer-b", "set sv_master1 127.0.0.1:%d" % a.port, dedicated=2, developer=1) as b:
                a.rcon("set sv_master1 127.0.0.1:%d" % b.port)
                a.rcon("heartbeat")
                expect = "bad connectionless packet from 127.0.0.1:%d:\nheartbeat %s"
                self.assertTrue(a.wait_log(expect % (b.port, GAME_NAME)), a.log()[-3000:])
                self.assertTrue(b.wait_log(expect % (a.port, GAME_NAME)), b.log()[-3000:])
                self.assertTrue(a.alive() and b.alive())


if __name__ == "__main__":
    unittest.main()
