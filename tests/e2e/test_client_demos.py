"""Demos in the real program: a recording made while connected to a
dedicated server over UDP plays back through the client game module without
an error, `timedemo` counts the same frames on two runs of one file,
automatic names count up, `nextdemo` chains playbacks, and the commands'
usage and error lines are exact."""
import re
import struct
import unittest

from client_run import Client
from harness import EXE, require
from server_run import Server


def demo_records(data):
    """The (sequence, length) of each record of a demo file up to its end
    word; the last item is the end (-1) or None when the file is cut."""
    records, at = [], 0
    while at + 8 <= len(data):
        sequence, length = struct.unpack_from("<ii", data, at)
        at += 8
        if length == -1:
            records.append((sequence, -1))
            return records
        records.append((sequence, length))
        at += length
    records.append(None)
    return records


@require(EXE)
class ClientDemoTest(unittest.TestCase):
    def test_recorded_game_replays_and_timedemo_counts_the_same_frames(self):
        srv = Server("cl-demo-server", module="sample", start=False)
        with srv:
            srv.start()
            with Client("cl-demo", "connect 127.0.0.1:%d" % srv.port, timeout=400,
                        sets=[("developer", "1")]) as cl:
                self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=90), cl.log()[-4000:])
                cl.command("cg_where", "cg_where: origin")

                cl.command("record one two", "record <demoname>")
                cl.command("stoprecord", "Not recording a demo.")

                # Automatic names: the first free number, then the next.
                cl.command("record", "recording to demos/demo0000.dm_68.")
                cl.command("record", "Already recording.")
                cl.type("+forward")
                cl.command("wait 60; cg_where", "cg_where: origin")
                cl.type("-forward")
                cl.command("stoprecord", "Stopped demo.")
                cl.command("record", "recording to demos/demo0001.dm_68.")
                cl.command("wait 20; cg_where", "cg_where: origin")
                cl.command("stoprecord", "Stopped demo.")
                cl.command("record walk", "recording to demos/walk.dm_68.")
                cl.type("+moveright")
                cl.command("wait 60; cg_where", "cg_where: origin")
                cl.type("-moveright")
                cl.command("stoprecord", "Stopped demo.")

                # The file: a game state first, snapshots after, two end words.
                data = cl.dir.read("basej3/demos/walk.dm_68", binary=True)
                records = demo_records(data)
                self.assertEqual(records[-1][1], -1)
                self.assertEqual(data[-8:], b"\xff" * 8)
                self.assertGreater(len(records), 10)
                sequences = [r[0] for r in records[1:-1]]
                self.assertEqual(sequences, sorted(sequences))
                # Nothing is appended until a snapshot without delta, which
                # comes after the game state the recording started from.
                self.assertGreater(sequences[0], records[0][0])

                # Playback replaces the connection; the client game module
                # loads the map again from the demo's game state.
                start = len(cl.log())
                cl.command("demo walk", "Demo file: demos/walk.dm_68")
                self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", start=start, timeout=60))
                log = cl.log()[start:]
                self.assertIn("Not found: demos/walk.dm_66", log)
                self.assertIn("Not found: demos/walk.dm_67", log)
                # The end of the file ends playback and the loop's empty
                # nextdemo does nothing.
                self.assertTrue(cl.wait_log("CL_NextDemo: \n", start=start, timeout=60), cl.log()[start:][-3000:])
                self.assertNotIn("ERROR", cl.log()[start:])

                # timedemo: every drawn frame is 50 ms of the demo.
                counts = []
                for run in range(2):
                    start = len(cl.log())
                    cl.type("timedemo 1; demo walk.dm_68")
                    self.assertTrue(cl.wait_log(" fps\n", start=start, timeout=90), cl.log()[start:][-3000:])
                    m = re.search(r"(\d+) frames, (\d+\.\d) seconds: (\d+\.\d) fps\n", cl.log()[start:])
                    self.assertIsNotNone(m, cl.log()[start:][-2000:])
                    counts.append(int(m.group(1)))
                    self.assertNotIn("ERROR", cl.log()[start:])
                self.assertEqual(counts[0], counts[1])
                self.assertGreater(counts[0], 10)
                cl.type("timedemo 0")

                # The demo loop: nextdemo runs when a playback ends.
                start = len(cl.log())
                cl.type('set nextdemo "demo demo0001"; demo demo0000')
                self.assertTrue(cl.wait_log("Demo file: demos/demo0001.dm_68", start=start, timeout=90),
                                cl.log()[start:][-3000:])
                self.assertTrue(cl.wait_log("CL_NextDemo: demo demo0001", start=start))
                self.assertTrue(cl.wait_log("CL_NextDemo: \n", start=start, timeout=60))
                log = cl.log()[start:]
                self.assertLess(log.index("Demo file: demos/demo0000.dm_68"),
                                log.index("Demo file: demos/demo0001.dm_68"))
                self.assertNotIn("ERROR", log)

                # Usage and error lines.
                cl.command("demo", "playdemo <demoname>")
                # An unknown protocol ending: the bare name's files are tried.
                start = len(cl.log())
                out = cl.command("demo walk.dm_99", "Demo file: demos/walk.dm_68")
                self.assertIn("Protocol 99 not supported for demos", out)
                self.assertIn("Not found: demos/walk.dm_66", out)
                self.assertTrue(cl.wait_log("CL_NextDemo: \n", start=start, timeout=60))
                cl.command("demo nothere", "couldn't open nothere")
                cl.command("record", "You must be in a level to record.")
                cl.command("video", "The video command can only be used when playing back demos")
                cl.quit().check_clean_exit()


if __name__ == "__main__":
    unittest.main()
