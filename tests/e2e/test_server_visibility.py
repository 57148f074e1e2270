"""End-to-end: what a client's snapshots carry on the generated map jx_rooms
(tools/mapgen/README.md): room a (cluster 0, area 0) sees room b (cluster 1,
area 1), which sees room c (cluster 2, area 1); a never sees c, and the closed
door between a and b (an area portal) keeps b's entities from a's snapshots
although b is in a's PVS.  The test game puts clients in room a and moves
them through walls by their commands (no collision), so a client can be
placed in any room; the door is entity 64 and the platform of room b 65."""
import re
import unittest

from protoclient_driver import ProtoClient
from server_run import Server, require_server_rig

DOOR, PLAT = 64, 65


def entities(pc, client):
    out = pc.do("select %d" % client, "wait 300", "ents")
    for l in out:
        m = re.match(r"c%d ents \d+((?: \d+)*)$" % client, l)
        if m:
            return set(int(x) for x in m.group(1).split())
    raise AssertionError("no entity line for c%d: %s" % (client, out))


def origin(pc, client):
    out = pc.do("select %d" % client, "ps")
    for l in out:
        m = re.search(r"c%d ps .* origin=([^,\s]+),([^,\s]+),([^,\s]+)" % client, l)
        if m:
            return tuple(float(v) for v in m.groups())
    raise AssertionError("no player state for c%d: %s" % (client, out))


def walk_to(pc, client, x=None, y=None, tolerance=40):
    """Moves the client by its commands until it stands near (x, y)."""
    for _ in range(60):
        ox, oy, _ = origin(pc, client)
        dx = 0 if x is None else x - ox
        dy = 0 if y is None else y - oy
        if abs(dx) <= tolerance and abs(dy) <= tolerance:
            pc.do("select %d" % client, "move 0 0 0", "wait 200")
            return origin(pc, client)
        # Forward moves +x and right moves -y, 1/16 unit per step each frame.
        fwd = max(-127, min(127, int(dx))) if abs(dx) > tolerance else 0
        right = max(-127, min(127, int(-dy))) if abs(dy) > tolerance else 0
        pc.do("select %d" % client, "move %d %d 0" % (fwd, right), "wait 150", "move 0 0 0", "wait 150")
    raise AssertionError("client %d did not reach %r, %r: %r" % (client, x, y, origin(pc, client)))


@require_server_rig
class VisibilityTest(unittest.TestCase):
    def test_pvs_areas_and_server_flags(self):
        with Server("sv-vis") as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 eye", "print -snap", "connect", "waitfor -t 30000 active", "wait 500")
            # Both in room a: each sees the other and the door, not room b's
            # platform.
            seen0, seen1 = entities(pc, 0), entities(pc, 1)
            self.assertIn(1, seen0)
            self.assertIn(0, seen1)
            self.assertIn(DOOR, seen0)
            self.assertNotIn(PLAT, seen0)
            # A client's own entity is never in its snapshots.
            self.assertNotIn(0, seen0)

            # Client 1 into room b: in a's PVS, but behind the closed door.
            walk_to(pc, 1, x=250, y=-144)
            seen0, seen1 = entities(pc, 0), entities(pc, 1)
            self.assertNotIn(1, seen0, "room b seen through the closed door")
            self.assertNotIn(0, seen1)
            self.assertIn(PLAT, seen1)

            # Into room c: out of a's PVS too; b's platform is still seen.
            walk_to(pc, 1, x=250, y=500)
            seen0, seen1 = entities(pc, 0), entities(pc, 1)
            self.assertNotIn(1, seen0)
            self.assertIn(PLAT, seen1)

            # Sent to all whatever they see, then hidden from everyone.
            pc.check("wait 1100", "select 1", "cmd flags 32", "wait 500")
            self.assertIn(1, entities(pc, 0))
            walk_to(pc, 1, x=-300, y=-100)
            self.assertIn(1, entities(pc, 0))
            pc.check("wait 1100", "select 1", "cmd flags 1", "wait 500")
            self.assertNotIn(1, entities(pc, 0))
            pc.check("wait 1100", "select 1", "cmd flags 0", "wait 500")
            self.assertIn(1, entities(pc, 0))
            self.assertEqual(len(pc.grep("state disconnected")), 0, pc.transcript())



def walk_until(pc, client, done, forward=127, limit=40):
    """Steps the client forward until done(origin) holds."""
    for _ in range(limit):
        o = origin(pc, client)
        if done(o):
            pc.do("select %d" % client, "move 0 0 0", "wait 200")
            return origin(pc, client)
        pc.do("select %d" % client, "move %d 0 0" % forward, "wait 100", "move 0 0 0", "wait 100")
    raise AssertionError("client %d did not get there: %r" % (client, origin(pc, client)))


@require_server_rig
class DoorPortalTest(unittest.TestCase):
    """The sample module opens the door of jx_rooms when a player comes
    within 64 units, and with it the area portal between rooms a and b."""

    def test_an_open_door_joins_the_areas(self):
        for form in (0, 1, 2):
            with self.subTest(vm_game=form), \
                    Server("sv-door%d" % form, "set vm_game %d" % form, module="sample") as srv, \
                    ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
                # Spawn points in turn: room a's start, then room b's.
                pc.check("spawn 1 inside", "print -snap", "connect", "waitfor -t 30000 active")
                pc.check("spawn 1 beyond", "print -snap", "connect", "waitfor -t 30000 active", "wait 500")
                self.assertLess(origin(pc, 0)[0], 0)
                self.assertGreater(origin(pc, 1)[0], 16)
                self.assertNotIn(1, entities(pc, 0), "room b seen through the closed door")
                self.assertNotIn(0, entities(pc, 1))

                # Client 1 faces the door (-x): walking up to it opens it.
                walk_until(pc, 1, lambda o: o[0] < 70)
                pc.do("wait 800")
                self.assertIn(1, entities(pc, 0), "the open door does not join the areas")
                self.assertIn(0, entities(pc, 1))

                # Back out of reach: the door shuts after its wait, and the
                # areas part again.
                pc.do("select 1", "angles 0 180 0")
                walk_until(pc, 1, lambda o: o[0] > 180)
                pc.do("wait 3500")
                self.assertNotIn(1, entities(pc, 0), "the shut door still joins the areas")
                self.assertEqual(len(pc.grep("state disconnected")), 0, pc.transcript())


if __name__ == "__main__":
    unittest.main()
