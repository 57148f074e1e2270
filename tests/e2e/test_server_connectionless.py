"""End-to-end: a dedicated server's connectionless requests over UDP on
127.0.0.1 (getinfo, getstatus, getchallenge, connect and its refusals,
rcon), asked by Python peers and by the protocol test client."""
import os
import sys
import time
import unittest

from protoclient_driver import ProtoClient, UdpPeer
from server_run import RCON_PASSWORD, Server, require_server_rig

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wire"))
import wiremodel  # noqa: E402  (the independent model of the wire format)


def info_dict(text):
    parts = text.split("\\")
    if parts and parts[0] == "":
        parts = parts[1:]
    return dict(zip(parts[0::2], parts[1::2]))


def packed_connect(info):
    """A connect request as the real client sends it: the bytes after
    "connect " Huffman-packed from byte 12 of the packet."""
    data = b"\xff\xff\xff\xff" + ('connect "%s"' % info).encode("latin-1")
    return wiremodel.pack(data, 12)


@require_server_rig
class ConnectionlessTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = Server("sv-oob", "set sv_hostname e2ehost", developer=1)

    @classmethod
    def tearDownClass(cls):
        cls.srv.kill()

    def test_getinfo_answers_with_the_challenge_and_the_map(self):
        reply = self.srv.ask("getinfo tok123", "infoResponse\n")
        self.assertIsNotNone(reply, self.srv.log()[-3000:])
        info = info_dict(reply.split("\n", 1)[1])
        self.assertEqual(info["challenge"], "tok123")
        self.assertEqual(info["protocol"], "68")
        self.assertEqual(info["mapname"], "jx_rooms")
        self.assertEqual(info["hostname"], "e2ehost")
        self.assertEqual(info["clients"], "0")
        self.assertEqual(info["sv_maxclients"], "8")
        self.assertEqual(info["gametype"], "0")
        self.assertEqual(info["pure"], "0")

    def test_getinfo_challenge_of_129_characters_gets_no_answer(self):
        self.assertIsNotNone(self.srv.ask("getinfo " + "c" * 128, "infoResponse\n"))
        self.assertIsNone(self.srv.ask("getinfo " + "c" * 129, "infoResponse\n", timeout=1.5))

    def test_getchallenge_repeats_for_one_address_and_differs_for_another(self):
        first = self.srv.ask("getchallenge", "challengeResponse ")
        again = self.srv.ask("getchallenge", "challengeResponse ")
        self.assertIsNotNone(first)
        self.assertEqual(first, again)
        with UdpPeer() as other:
            third = other.ask("getchallenge", self.srv.port, "challengeResponse ")
        self.assertIsNotNone(third)
        self.assertNotEqual(first, third)

    def test_wrong_protocol_is_refused_with_the_servers_number(self):
        with UdpPeer() as peer:
            peer.send(packed_connect("\\protocol\\67\\challenge\\1\\jport\\5\\name\\old"), self.srv.port)
            self.assertIsNotNone(peer.wait_prefix("print\nServer uses protocol version 68.\n", timeout=5))

    def test_connect_without_the_right_challenge_is_refused(self):
        with UdpPeer() as peer:
            peer.send(packed_connect("\\protocol\\68\\challenge\\12345\\jport\\5\\name\\x"), self.srv.port)
            self.assertIsNotNone(peer.wait_prefix("print\nNo or bad challenge for address.\n", timeout=5))

    def test_upper_case_connect_is_handled_but_not_unpacked(self):
        # The plain text reaches the connect handler as it is.
        with UdpPeer() as peer:
            peer.send_oob('CONNECT "\\protocol\\66\\challenge\\1\\jport\\5"', self.srv.port)
            self.assertIsNotNone(peer.wait_prefix("print\nServer uses protocol version 68.\n", timeout=5))

    def test_sequenced_packet_from_a_stranger_gets_disconnect(self):
        with UdpPeer() as peer:
            peer.send(b"\x01\x00\x00\x00\x34\x12" + b"\x00" * 12, self.srv.port)
            self.assertIsNotNone(peer.wait_prefix("disconnect", timeout=5))

    def test_status_lists_the_connected_players_with_score_and_ping(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 2 stat", "connect", "waitfor -t 30000 active")
            # A command within a second of the previous one (the pure answer)
            # would be flood-protected.
            pc.check("wait 1100", "select 1", "cmd score 17", "wait 600")
            reply = self.srv.ask("getstatus xyz", "statusResponse\n")
            self.assertIsNotNone(reply)
            lines = reply.split("\n")
            info = info_dict(lines[1])
            self.assertEqual(info["challenge"], "xyz")
            self.assertEqual(info["sv_hostname"], "e2ehost")
            players = [l for l in lines[2:] if l]
            self.assertEqual(len(players), 2, reply)
            by_name = {l.split('"')[1]: l.split()[:2] for l in players}
            self.assertEqual(by_name["stat1"][0], "17")
            self.assertEqual(by_name["stat0"][0], "0")
            for score, ping in by_name.values():
                self.assertLess(int(ping), 999)
            info = info_dict(self.srv.ask("getinfo a", "infoResponse\n").split("\n", 1)[1])
            self.assertEqual(info["clients"], "2")
            pc.check("select all", "disconnect", "wait 300")

    def test_the_game_can_deny_a_connection(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 denied", "set deny yes", "connect")
            pc.wait_line("print Denied by the test game", timeout=20)
            self.assertTrue(self.srv.wait_log("Game rejected a connection: Denied by the test game."))


@require_server_rig
class FullServerTest(unittest.TestCase):
    def test_a_full_server_refuses_the_next_client(self):
        with Server("sv-full", maxclients=2) as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 in", "connect", "waitfor -t 30000 active")
            pc.check("spawn 1 out", "connect")
            pc.wait_line("c2 print Server is full.", timeout=20)
            out = pc.check("select 2", "expect state challenging")
            self.assertTrue(any(l.startswith("ok") for l in out))


@require_server_rig
class RemoteConsoleTest(unittest.TestCase):
    def test_password_checks_and_command_output(self):
        with Server("sv-rcon") as srv:
            text = srv.rcon("echo hello-from-rcon")
            self.assertIn("hello-from-rcon", text)
            text = srv.rcon("echo nope", password="wrong")
            self.assertIn("Bad rconpassword.", text)
            self.assertNotIn("nope", text)
            self.assertIn("Bad rcon from", srv.log())
            # The password never shows in the log.
            self.assertNotIn(RCON_PASSWORD, srv.log())

    def test_requests_are_spaced_per_address_before_the_password_is_read(self):
        with Server("sv-rcon-rate") as srv, UdpPeer(host="127.0.0.2") as operator:
            guesser = srv.peer
            start = len(guesser.packets)
            for i in range(20):
                guesser.send_oob("rcon wrong%d echo guess" % i, srv.port)
            # Right after the guesses the right password from the same
            # address is dropped unread...
            guesser.send_oob("rcon %s echo guesser-ok" % RCON_PASSWORD, srv.port)
            # ...while an operator at another address is served at once.
            operator.send_oob("rcon %s echo operator-ok" % RCON_PASSWORD, srv.port)
            self.assertIsNotNone(operator.wait_prefix("print\noperator-ok", timeout=10))
            time.sleep(1.0)
            texts = [d[4:].decode("latin-1") for _, d, _ in guesser.packets[start:]]
            self.assertEqual(sum(t.count("Bad rconpassword.") for t in texts), 1, texts)
            self.assertFalse(any("guesser-ok" in t for t in texts), texts)
            # Once the spacing has passed, the same address is served again.
            self.assertIn("guesser-ok", srv.rcon("echo guesser-ok"))

    def test_without_a_password_nothing_runs(self):
        with Server("sv-rcon-none", rcon=None) as srv:
            text = srv.rcon("echo never", password="anything")
            self.assertIn("No rconpassword set on the server.", text)
            self.assertNotIn("never", text)


if __name__ == "__main__":
    unittest.main()
