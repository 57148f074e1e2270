"""Reachability, clusters and routing in the real engine: jx_rooms' generated
navigation file carries no reachabilities, so the bot library computes them
after the map loads, a slice per library frame ("calculating reachability..."
and its progress lines), clusters the areas, writes the file back with its
reachabilities and becomes ready; the next start uses the stored data at
once.  Asked to, it writes its route cache "maps/jx_rooms.rcd".

The server sends no heartbeats and listens on 127.0.0.1 ports found free."""

import os
import struct
import unittest

import test_gamemod as gamemod
from harness import EXE, SAMPLE, require
from server_run import Server

AAS_HEADER = 124
SCRAMBLE_KEY = 0x6b     # as tools/aasgen writes it
REACH_LUMP, REACH_BYTES = 9, 44


def lump_count(data, lump, size):
    """Elements of a lump of a navigation file (its version-5 header unscrambled)."""
    header = bytearray(data[8:AAS_HEADER])
    for i in range(len(header)):
        header[i] ^= (i * SCRAMBLE_KEY) & 0xFF
    offset, length = struct.unpack_from("<ii", header, 4 + 8 * lump)
    return length // size


@require(EXE, *gamemod.MODULES)
class ReachabilityOnADedicatedServer(unittest.TestCase):
    def run_server(self, name, until, files=None, *commands):
        """A server on jx_rooms until its log holds `until`; quit through the
        remote console (no count of frames: a loaded machine stretches them)."""
        with Server(name, "set vm_game 0", *commands, module="sample", files=files, timeout=400) as srv:
            reached = srv.wait_log(until, timeout=300)
            data = srv.dir.read("basej3/maps/jx_rooms.aas", binary=True)
            rcd = srv.dir.read("basej3/maps/jx_rooms.rcd", binary=True, default=b"")
            r = srv.stop()
        self.assertTrue(reached, r.describe())
        r.check_clean_exit()
        return r, data, rcd

    def test_computed_written_back_and_then_used(self):
        with open(os.path.join(SAMPLE, "basej3", "maps", "jx_rooms.aas"), "rb") as f:
            self.assertEqual(lump_count(f.read(), REACH_LUMP, REACH_BYTES), 0, "the generated file has none")
        r, after, _ = self.run_server("reach", "AAS initialized.\n")
        self.assertTrue(r.in_order("loaded maps/jx_rooms.aas\n",
                                   "calculating reachability...\n",
                                   # Progress lines start with a carriage return,
                                   # which the log reads as a line break.
                                   "\n 100.0%\nplease wait while storing reachability...\n",
                                   "calculating clusters...\n",
                                   " portals created\n",
                                   " clusters created\n",
                                   "maps/jx_rooms.aas written succesfully\n",
                                   "AAS initialized.\n"), r.describe())
        self.assertGreater(lump_count(after, REACH_LUMP, REACH_BYTES), 1, "reachabilities written back")
        self.assertGreater(lump_count(after, 13, 16), 1, "clusters written back")

        # The next start takes the stored reachabilities and clusters, and
        # writes the route cache it was asked for at its first frame start.
        r, _, data = self.run_server("reach-stored", "route cache written to maps/jx_rooms.rcd\n",
                                     {"basej3/maps/jx_rooms.aas": after}, "set bot_saveroutingcache 1")
        self.assertTrue(r.in_order("loaded maps/jx_rooms.aas\n", "AAS initialized.\n",
                                   "route cache written to maps/jx_rooms.rcd\n"), r.describe())
        self.assertNotIn("calculating reachability", r.log, r.describe())
        self.assertNotIn("written succesfully", r.log, r.describe())
        self.assertEqual(data[:4], b"MERC")
        self.assertEqual(struct.unpack_from("<i", data, 4)[0], 2)


if __name__ == "__main__":
    unittest.main()
