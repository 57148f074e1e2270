"""End-to-end: protocol test clients on a dedicated server over UDP on
127.0.0.1: the game state, delta snapshots, movement, reliable commands both
ways, disconnects, time-outs, reconnects, map changes and restarts, and 64
clients at once."""
import re
import time
import unittest

from protoclient_driver import ProtoClient, stats_lines
from server_run import Server, require_server_rig


def snaps(lines, client=0):
    """(message number, delta, server time, entity count) of each snapshot line."""
    out = []
    for l in lines:
        m = re.match(r"c%d snap (\d+) delta=(-?\d+) time=(\d+) flags=(\d+) ents=(\d+)" % client, l)
        if m:
            out.append((int(m.group(1)), int(m.group(2)), int(m.group(3)), int(m.group(5))))
    return out


def ps_origin(line):
    m = re.search(r"origin=([^,\s]+),([^,\s]+),([^,\s]+)", line)
    return tuple(float(v) for v in m.groups())


def last_ps(pc, client=0):
    out = pc.do("select %d" % client, "ps")
    lines = [l for l in out if l.startswith("c%d ps " % client)]
    return lines[-1]


@require_server_rig
class GameStateAndSnapshotsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = Server("sv-clients", "set sv_hostname snaphost")

    @classmethod
    def tearDownClass(cls):
        cls.srv.kill()

    def test_game_state_then_full_then_delta_snapshots(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 gs", "connect", "waitfor -t 30000 active", "waitfor snaps 20")
            lines = pc.all_lines()
            gamestate = [l for l in lines if l.startswith("c0 gamestate ")]
            self.assertEqual(len(gamestate), 1, pc.transcript())
            self.assertRegex(gamestate[0], r"clientnum=[0-7] ")
            cs0 = [l for l in lines if l.startswith("c0 cs 0 ")][0]
            self.assertIn("\\mapname\\jx_rooms", cs0)
            self.assertIn("\\sv_hostname\\snaphost", cs0)
            cs1 = [l for l in lines if l.startswith("c0 cs 1 ")][0]
            serverid = re.search(r"\\sv_serverid\\(-?\d+)", cs1).group(1)
            self.assertIn("serverid=%s" % serverid, gamestate[0])
            self.assertIn("c0 cs 20 the test game", lines)
            s = snaps(lines)
            self.assertGreaterEqual(len(s), 20)
            # The first is full; once acknowledged, each is a delta from one
            # the client holds, and server time goes forward by frames.
            self.assertEqual(s[0][1], -1)
            deltas = [x for x in s[1:] if x[1] >= 0]
            self.assertGreater(len(deltas), len(s) // 2, s)
            for (num, delta, _, _) in deltas:
                self.assertLess(delta, num)
                self.assertGreaterEqual(num - delta, 1)
            times = [x[2] for x in s]
            self.assertEqual(times, sorted(times))
            self.assertNotIn("invalid=", "".join(l for l in lines if "Delta" in l))
            stats = stats_lines(pc.do("stats"))[0]
            self.assertIn("invalid=0", stats)

    def test_moves_change_the_player_state(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 mover", "connect", "waitfor -t 30000 active", "wait 300")
            x0, y0, _ = ps_origin(last_ps(pc))
            pc.check("move 64 0 0", "wait 1000", "move 0 0 0", "wait 300")
            x1, y1, _ = ps_origin(last_ps(pc))
            # 4 units per command at about 85 commands per second.
            self.assertGreater(x1 - x0, 100)
            self.assertAlmostEqual(y1, y0, delta=0.01)
            pc.check("move 0 -64 0", "wait 500", "move 0 0 0", "wait 300")
            x2, y2, _ = ps_origin(last_ps(pc))
            self.assertGreater(y2 - y1, 50)
            # Command times reach the server: the player state follows them.
            line = last_ps(pc)
            self.assertGreater(int(re.search(r"cmdtime=(\d+)", line).group(1)), 0)

    def test_commands_both_ways(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            # Each command waits out the flood protection (1 s per client).
            pc.check("spawn 2 talk", "connect", "waitfor -t 30000 active", "wait 1100")
            pc.check("select 0", "cmd echo ping-pong", 'waitfor line print "echo ping-pong')
            pc.check("wait 1100", "cmd say hello")
            # A chat goes to every client.
            pc.check("select all", 'waitfor line chat "client 0: said"')
            # An unknown client command reaches the game, which answers it.
            pc.check("select 1", "cmd nonsense-word", "waitfor line unknown command nonsense-word")

    def test_disconnect_frees_the_slot_and_tells_the_others(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 2 leave", "connect", "waitfor -t 30000 active")
            pc.check("select 1", "disconnect", "select 0", "waitfor line leave1^7 disconnected")
            self.assertTrue(self.srv.wait_log("leave1^7 disconnected"))
            status = self.srv.rcon("status")
            self.assertIn("leave0", status)
            # A zombie first; then the slot is free.
            time.sleep(3)
            self.assertNotIn("leave1", self.srv.rcon("status"))


@require_server_rig
class TimeoutAndReconnectTest(unittest.TestCase):
    def test_snapshot_rate_follows_the_snaps_setting(self):
        # Clients on the local network get a snapshot every server frame
        # unless the server is told to apply their rate.
        with Server("sv-snaps", "set sv_lanForceRate 0") as srv, \
                ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 rate", "set rate 25000", "select 1", "set snaps 5", "select all", "connect",
                     "waitfor -t 30000 active", "wait 2000")
            stats = stats_lines(pc.do("stats"))
            s0 = int(re.search(r"snaps=(\d+)", stats[0]).group(1))
            s1 = int(re.search(r"snaps=(\d+)", stats[1]).group(1))
            # 20 per second against 5 per second over the same time.
            self.assertGreater(s0, 2.5 * s1, stats)

    def test_silent_client_times_out(self):
        with Server("sv-timeout", "set sv_timeout 2") as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 quiet", "connect", "waitfor -t 30000 active")
            start = time.monotonic()
            pc.check("select 1", "drop", "select 0", "waitfor -t 20000 line quiet1^7 timed out")
            self.assertGreaterEqual(time.monotonic() - start, 1.9)
            self.assertTrue(srv.wait_log("quiet1^7 timed out"))
            self.assertNotIn("quiet1", srv.rcon("status"))
            # The one still talking stays.
            pc.check("select 0", "expect state active")

    def test_reconnect_too_soon_is_ignored_then_reuses_the_slot(self):
        with Server("sv-reconnect", developer=1) as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 1 again", "connect", "waitfor -t 30000 active")
            # Same address, port and port tag: a reconnection.  Within the
            # reconnect limit (3 s) the server stays silent.
            pc.check("drop", "connect", "wait 1500")
            self.assertTrue(srv.wait_log("reconnect rejected : too soon"))
            pc.check("waitfor -t 20000 active")
            self.assertTrue(srv.wait_log(":reconnect"))
            status = srv.rcon("status")
            self.assertEqual(status.count("again0"), 1, status)


@require_server_rig
class MapChangeTest(unittest.TestCase):
    def test_clients_stay_connected_across_map_and_map_restart(self):
        with Server("sv-mapchange") as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 stay", "connect", "waitfor -t 30000 active")
            first = pc.grep("c0 gamestate")[0]
            pc.check("mark")
            srv.rcon("map jx_random")
            pc.check("waitfor -t 30000 line gamestate", "waitfor -t 30000 active", "waitfor snaps 5")
            second = pc.grep("c0 gamestate")[-1]
            self.assertNotEqual(re.search(r"serverid=(-?\d+)", first).group(1),
                                re.search(r"serverid=(-?\d+)", second).group(1))
            self.assertTrue(any("\\mapname\\jx_random" in l for l in pc.grep("c0 cs 0 ")))
            self.assertEqual(len(pc.grep("state disconnected")), 0, pc.transcript())

            # A restart in place: no new game state, a map_restart command,
            # snapshots go on.
            gamestates = len(pc.grep("c0 gamestate"))
            pc.check("mark")
            self.assertEqual(srv.dir.console_tool("type", "map_restart 0")[0], 0)
            pc.check("waitfor -t 20000 line map_restart", "waitfor snaps 10",
                     "expect state active")
            self.assertEqual(len(pc.grep("c0 gamestate")), gamestates)
            self.assertEqual(len(pc.grep("state disconnected")), 0, pc.transcript())
            status = srv.rcon("status")
            self.assertIn("stay0", status)
            self.assertIn("stay1", status)

    def test_delayed_map_restart_announces_its_time(self):
        with Server("sv-restart-delay") as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 1 wait", "connect", "waitfor -t 30000 active", "mark")
            srv.rcon("map_restart 2")
            # Config string 5 carries the time of the restart.
            pc.check("waitfor -t 10000 line cs 5 ")
            pc.check("waitfor -t 10000 line map_restart", "expect state active")


@require_server_rig
class ManyClientsTest(unittest.TestCase):
    def test_sixty_four_clients_at_once(self):
        with Server("sv-64", maxclients=64, developer=0, timeout=400) as srv, \
                ProtoClient("server 127.0.0.1:%d" % srv.port, "option fps 30") as pc:
            pc.check("spawn 64 crowd", "print none", "connect", "waitfor -t 120000 active",
                     "waitfor -t 60000 snaps 20", timeout=300)
            # Everyone stands in the first room: each sees the 63 others.
            out = pc.do("ents")
            counts = []
            for l in out:
                m = re.match(r"c(\d+) ents (\d+)((?: \d+)*)$", l)
                if m:
                    numbers = [int(x) for x in m.group(3).split()]
                    counts.append(len([n for n in numbers if n < 64]))
            self.assertEqual(len(counts), 64)
            self.assertEqual(min(counts), 63, counts)
            status = srv.rcon("status", wait=1.5)
            self.assertEqual(len(re.findall(r"crowd\d+", status)), 64, status)
            stats = stats_lines(pc.do("stats"))
            self.assertEqual(len(stats), 64, stats)
            for l in stats:
                self.assertIn("state=active", l)
                self.assertIn("invalid=0", l)
            pc.check("disconnect", "wait 500")
            self.assertTrue(srv.alive())


if __name__ == "__main__":
    unittest.main()
