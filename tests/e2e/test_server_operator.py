"""End-to-end: the server's operator commands with protocol test clients on
it, run through the remote console (the printed text comes back) and typed
into the console window (the text lands in the log)."""
import re
import time
import unittest

from protoclient_driver import ProtoClient, stats_lines
from server_run import Server, require_server_rig


def stat(line, key):
    return re.search(r"\b%s=(\S+)" % key, line).group(1)


@require_server_rig
class OperatorCommandsTest(unittest.TestCase):
    def setUp(self):
        self.srv = Server("sv-op", "set sv_hostname ophost")
        self.pc = ProtoClient("server 127.0.0.1:%d" % self.srv.port)
        self.pc.check("spawn 2 op", "connect", "waitfor -t 30000 active")

    def tearDown(self):
        self.pc.kill()
        self.srv.kill()

    def test_status_lists_each_client(self):
        stats = stats_lines(self.pc.do("stats"))
        self.assertEqual(len(stats), 2, stats)
        text = self.srv.rcon("status")
        self.assertIn("map: jx_rooms", text)
        self.assertIn("num score ping name            lastmsg address               jport rate", text)
        rows = [l for l in text.splitlines() if re.match(r"\s*\d+ ", l)]
        self.assertEqual(len(rows), 2, text)
        for line, row in zip(stats, sorted(rows, key=lambda r: int(r.split()[0]))):
            fields = row.split()
            self.assertEqual(fields[0], stat(line, "clientnum"))
            self.assertIn("op%s^7" % line.split()[0][1:], row)
            self.assertIn("127.0.0.1:", row)
            self.assertEqual(fields[-2], stat(line, "jport"))

    def test_info_tables_and_dumpuser(self):
        text = self.srv.rcon("serverinfo")
        self.assertIn("Server info settings:", text)
        self.assertRegex(text, r"sv_hostname\s+ophost")
        text = self.srv.rcon("systeminfo")
        self.assertIn("System info settings:", text)
        self.assertRegex(text, r"sv_serverid\s+-?\d+")
        text = self.srv.rcon("dumpuser op1")
        self.assertIn("userinfo\n--------\n", text)
        self.assertRegex(text, r"name\s+op1")
        self.assertRegex(text, r"ip\s+127\.0\.0\.1:\d+")
        self.assertIn("Player nobody is not on the server", self.srv.rcon("dumpuser nobody"))
        self.assertIn("Usage: info <userid>", self.srv.rcon("dumpuser"))

    def test_say_reaches_every_client(self):
        self.srv.rcon('say "hello players"')
        self.pc.check("select all", 'waitfor line chat "console: hello players')

    def test_kick_by_name_and_by_slot(self):
        self.pc.check("mark")
        self.srv.rcon("kick op1")
        self.pc.check("select 1", "waitfor line disconnected Server Disconnected - was kicked")
        self.pc.check("select 0", "waitfor line op1^7 was kicked")
        self.assertIn("Player nobody is not on the server", self.srv.rcon("kick nobody"))
        self.assertIn("Bad slot number: x1", self.srv.rcon("clientkick x1"))
        self.assertIn("Client 5 is not active", self.srv.rcon("clientkick 5"))
        self.assertIn("Bad client slot: 99", self.srv.rcon("clientkick 99"))
        slot = stat(stats_lines(self.pc.do("select 0", "stats"))[0], "clientnum")
        self.srv.rcon("clientkick %s" % slot)
        self.pc.check("select 0", "waitfor line disconnected Server Disconnected - was kicked")
        time.sleep(3)
        self.assertNotIn("op0", self.srv.rcon("status"))

    def test_sectorlist_counts_linked_entities(self):
        text = self.srv.rcon("sectorlist")
        counts = [int(n) for n in re.findall(r"sector \d+: (\d+) entities", text)]
        self.assertEqual(len(counts), 64, text)
        # The two players, the door and the platform are linked somewhere.
        self.assertGreaterEqual(sum(counts), 4)

    def test_typed_commands_print_into_the_log(self):
        self.assertEqual(self.srv.dir.console_tool("type", "status")[0], 0)
        self.assertTrue(self.srv.wait_log("num score ping name"))
        self.assertEqual(self.srv.dir.console_tool("type", "say typed words")[0], 0)
        self.pc.check("select all", 'waitfor line chat "console: typed words')

    def test_killserver_disconnects_everyone_and_stops_answering(self):
        self.pc.check("mark")
        self.srv.rcon("killserver")
        self.pc.check("select all", "waitfor -t 15000 state disconnected")
        self.assertTrue(self.srv.wait_log("----- Server Shutdown (killserver) -----"))
        self.assertIsNone(self.srv.ask("getinfo gone", "infoResponse", timeout=2))
        # The process runs on without a map (and without reading packets, so
        # the remote console is gone too) and can start one again.
        self.assertTrue(self.srv.alive())
        self.assertEqual(self.srv.dir.console_tool("type", "map jx_rooms")[0], 0)
        self.assertTrue(self.srv.wait_log("test game: init", count=2))
        self.assertIsNotNone(self.srv.ask("getinfo back", "infoResponse", timeout=10))


if __name__ == "__main__":
    unittest.main()
