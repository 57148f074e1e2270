"""The navigation data in the real engine: a dedicated server running jbgame
loads jx_rooms, whose navigation file (made by tools/aasgen beside the
sample map) the bot library reads at the level's start (the map's checksum
in the file matches the one the server computed); the frames that follow
compute its reachabilities, write the file back and bring it to the ready
state.

The test waits for the ready line and then quits the server through its
remote console: a count of frames ("wait N") would take as long as the
machine makes it, and on a loaded one ran past the run's time limit.  The
server sends no heartbeats and listens on a 127.0.0.1 port found free."""

import unittest

import test_gamemod as gamemod
from harness import EXE, require
from server_run import Server

FORMS = {0: "native", 2: "compiled"}


@require(EXE, *gamemod.MODULES)
class NavigationDataOnADedicatedServer(unittest.TestCase):
    def test_navigation_file_loads_and_becomes_ready(self):
        for form in FORMS:
            with self.subTest(form=FORMS[form]):
                with Server("aas-%s" % FORMS[form], "set vm_game %d" % form, module="sample", timeout=400) as srv:
                    ready = srv.wait_log("AAS initialized.\n", timeout=300)
                    r = srv.stop()
                self.assertTrue(ready, r.describe())
                r.check_clean_exit()
                self.assertTrue(r.in_order("------------ Map Loading ------------\n",
                                           "trying to load maps/jx_rooms.aas\n",
                                           "loaded maps/jx_rooms.aas\n",
                                           # The file carries no reachabilities: they are
                                           # computed over the frames, then written back.
                                           "calculating reachability...\n",
                                           "maps/jx_rooms.aas written succesfully\n",
                                           "AAS initialized.\n",
                                           "AAS shutdown.\n"), r.describe())
                self.assertNotIn("is out of date", r.log, r.describe())
                self.assertNotIn("not an AAS file", r.log, r.describe())


if __name__ == "__main__":
    unittest.main()
