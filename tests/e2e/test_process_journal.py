"""The journal of the real engine: a recorded run replays with the recorded
configuration texts even after the files changed, and bad journal settings
turn journaling off."""

import struct
import unittest

from harness import EngineDir, EXE, require


@require(EXE)
class Journal(unittest.TestCase):
    def test_record_then_replay(self):
        d = EngineDir("journal")
        d.write("basej3/autoexec.cfg", "echo recorded-text\n")
        r = d.run("set journal 1", "wait 5;echo frames-done;quit")
        r.check_clean_exit()
        self.assertIn("Journaling events", r.log)
        events = d.read("basej3/journal.dat", binary=True)
        self.assertGreater(len(events), 0)
        self.assertEqual(len(events) % 24, 0)   # only none events: no data
        first = struct.unpack("<6i", events[:24])
        self.assertEqual(first[1], 0)            # SYSEV_NONE
        self.assertGreater(len(d.read("basej3/journaldata.dat", binary=True)), 0)

        d.write("basej3/autoexec.cfg", "echo changed-text\n")
        r2 = d.run("set journal 2", "wait 5;echo frames-done;quit")
        r2.check_clean_exit()
        self.assertIn("Replaying journaled events", r2.log)
        self.assertIn("recorded-text", r2.log)
        self.assertNotIn("changed-text", r2.log)
        self.assertIn("frames-done", r2.log)

    def test_replay_past_the_end_is_fatal(self):
        d = EngineDir("journalend")
        r = d.run("set journal 1", "quit")
        r.check_clean_exit()
        # The replay asks for more frames than were recorded.
        r2 = d.run("set journal 2", "wait 100;quit", timeout=20)
        self.assertTrue(r2.fatal, r2.describe())
        self.assertIn("FATAL ERROR: Error reading from journal file", r2.log)

    def test_unknown_mode_or_missing_files_turn_journaling_off(self):
        for mode in ("3", "2"):
            with self.subTest(mode=mode):
                d = EngineDir("journaloff" + mode)
                r = d.run("set journal " + mode, "journal", "quit")
                r.check_clean_exit()
                self.assertIn("Couldn't open journal files", r.log)
                self.assertRegex(r.log, r'"journal" is:"0\^7"')


if __name__ == "__main__":
    unittest.main()
