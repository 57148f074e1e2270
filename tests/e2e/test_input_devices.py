"""The input driver's start-up in the real engine: the joystick probe and the
MIDI input on whatever devices this machine has (usually none; the stand-in
device table of the unit tests covers the devices themselves), a MIDI
device number outside the device list refused with a warning, midiinfo,
and in_restart starting everything again."""
import re
import unittest

from harness import EXE, EngineDir, require

JOYSTICK = re.compile(r"^(Joystick found\.|joystick not found -- driver not present|"
                      r"joystick not found -- no valid joysticks \([0-9a-f]+\)|"
                      r"joystick not found -- invalid joystick capabilities \([0-9a-f]+\))$", re.M)


@require(EXE)
class InputDevices(unittest.TestCase):
    def test_joystick_probe_midi_refusal_midiinfo_and_restart(self):
        d = EngineDir("input-devices")
        # (Every set of the command line applies before the start-up: the
        # later change comes from a file.)
        d.write("basej3/devices.cfg", "midiinfo\nin_restart\nset in_joystick 0\nin_restart\nquit\n")
        r = d.run("set in_joystick 1", "set in_midi 1", "set in_mididevice 40", "set in_midichannel 3",
                  "exec devices.cfg")
        r.check_clean_exit()
        log = r.log
        self.assertEqual(log.count("\n------- Input Initialization -------\n"), 3, log)
        # The start-up and the first restart probe the joystick; the second
        # restart finds it switched off.
        self.assertEqual(len(JOYSTICK.findall(log)), 2, log)
        self.assertEqual(log.count("Joystick is not active.\n"), 1)
        count = int(re.search(r"^number of devices:  (\d+)$", log, re.M).group(1))
        self.assertLess(count, 40)
        self.assertEqual(log.count("WARNING: no MIDI device 40 (%d devices)\n" % count), 3, log)
        self.assertNotIn("could not open MIDI device", log)
        self.assertIn("\nMIDI control:       enabled\nport:               1\nchannel:            3\n"
                      "current device:     40\nnumber of devices:  %d\n" % count, log)
        # No description is marked: the device asked for is none of them.
        self.assertNotIn("***device", log)
        self.assertEqual(log.count("...device "), min(count, 8))


if __name__ == "__main__":
    unittest.main()
