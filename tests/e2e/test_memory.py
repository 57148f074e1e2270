"""End-to-end checks of the engine's memory set-up in the real program under
Wine: the hunk size rules of com_hunkMegs on a dedicated server, the main
zone's fixed size and the meminfo report typed at the console."""
import unittest

from console_driver import EngineRun

# Sockets stay closed: nothing here needs the network.
NO_NET = ["+set", "net_noudp", "1", "+set", "net_noipx", "1"]


class MemorySetup(unittest.TestCase):
    def test_dedicated_minimum_and_meminfo(self):
        args = ["+set", "dedicated", "1", "+set", "com_hunkMegs", "0"] + NO_NET + ["+meminfo"]
        with EngineRun(args, tag="meminfo", timeout=120) as run:
            out = run.wait_for_output("bytes in small Zone memory", timeout=90)
            self.assertIn("Minimum com_hunkMegs for a dedicated server is 1, allocating 1 megs.", out)
            self.assertIn("Hunk_Clear: reset the hunk ok", out)
            # The report itself: a 1 MB hunk and the 24 MB main zone.
            self.assertIn(" 1048576 bytes total hunk", out)
            self.assertIn("25165824 bytes total zone", out)
            self.assertIn("       0 total hunk in use", out)
            self.assertNotIn("ERROR:", out)
            # The notice comes before the hunk is cleared for the first time.
            self.assertLess(out.index("Minimum com_hunkMegs"), out.index("Hunk_Clear: reset the hunk ok"))

    def test_dedicated_size_below_the_listen_minimum_is_taken(self):
        # com_zoneMegs is registered before the start-up sets run: its value
        # is kept but the zone stays at 24 MB.
        args = ["+set", "dedicated", "1", "+set", "com_hunkMegs", "40", "+set", "com_zoneMegs", "64"] + NO_NET
        with EngineRun(args, tag="hunk40", timeout=120) as run:
            run.wait_for_output("--- Common Initialization Complete ---", timeout=90)
            run.type("meminfo")
            out = run.wait_for_output("bytes in small Zone memory", timeout=60)
            self.assertNotIn("Minimum com_hunkMegs", out)
            self.assertIn("41943040 bytes total hunk", out)
            self.assertIn("25165824 bytes total zone", out)


if __name__ == "__main__":
    unittest.main()
