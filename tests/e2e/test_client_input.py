"""Keyboard and mouse input into the real game window (xdotool on a private
Xvfb): the console takes typed lines with editing, completion and history
(saved to "j3history" and read back at the next start); in a local game
bound keys run their commands, and held buttons and mouse motion become
user commands whose exact angles, moves and button bits the server's game
module logs ("usercmd" lines of g_logUserCmds)."""
import re
import time
import unittest

from game_window import GAME_WINDOW, PrivateDisplay, read_tga, start_client
from harness import EXE, EngineDir, require

USERCMD = re.compile(r"^usercmd (\d+) (-?\d+) (\d+) (\d+) (\d+) (\d+) (\d+) (-?\d+) (-?\d+) (-?\d+)$", re.M)

# The user-command button bits.
ATTACK, TALKING, WALKING, ANY_KEY = 1, 2, 0x10, 0x800


def angle_short(degrees):
    """The 16-bit aim angle of a view angle, as the client computes it."""
    return int(degrees * 65536 / 360) & 65535


def usercmds(log):
    return [tuple(int(v) for v in m.groups()) for m in USERCMD.finditer(log)]


@require(EXE)
class ConsoleInput(unittest.TestCase):
    def test_typing_editing_completion_history_and_condump(self):
        d = EngineDir("input-console")
        with PrivateDisplay() as x:
            run = start_client(d, x)
            # The main menu holds the keys; the console key opens the
            # console over it, which then takes every key.
            time.sleep(1.0)
            x.key("grave")
            time.sleep(0.3)
            x.type("echo typed line")
            x.key("Return")
            self.assertTrue(run.wait_for_log("]\\echo typed line\ntyped line", timeout=20), run.log()[-2000:])
            # Editing: the cursor moves left and a character goes in there;
            # backspace takes the one before the cursor.
            x.type("echo helo")
            x.key("Left")
            x.type("l")
            x.key("End")
            x.type("xx")
            x.key("BackSpace", "BackSpace", "Return")
            self.assertTrue(run.wait_for_log("]\\echo hello\nhello", timeout=20), run.log()[-2000:])
            # Completion of a command name, then its argument.
            x.type("condu")
            x.key("Tab")
            x.type("dump.txt")
            x.key("Return")
            self.assertTrue(run.wait_for_log("Dumped console text to dump.txt.", timeout=20), run.log()[-2000:])
            # The picture: the console dropped over the main menu, drawn
            # with the character set.
            x.type("screenshot")
            x.key("Return")
            self.assertTrue(run.wait_for_log("Wrote screenshots/shot0000.tga", timeout=20), run.log()[-2000:])
            # History: four lines back is the first line again.
            x.key("Up", "Up", "Up", "Up", "Return")
            self.assertTrue(run.wait_for_log("]\\condump dump.txt\n", timeout=5))
            deadline = time.time() + 20
            while run.log().count("]\\echo typed line\n") < 2 and time.time() < deadline:
                time.sleep(0.1)
            self.assertEqual(run.log().count("]\\echo typed line\n"), 2, run.log()[-2000:])
            x.type("quit")
            x.key("Return")
            r = run.finish()
        r.check_clean_exit()
        self.check_console_picture(d.file("basej3/screenshots/shot0000.tga"))
        dump = d.read("basej3/dump.txt")
        self.assertIn("]\\echo typed line\ntyped line\n]\\echo hello\nhello\n", dump)
        self.assertTrue(dump.endswith("]\\condump dump.txt\nDumped console text to dump.txt.\n\n"), dump[-200:])
        history = d.read("basej3/j3history")
        # Newest first: cursor, scroll, length and text of each line (the
        # completed command got its backslash from the completion).
        self.assertEqual(history, "5 0 5 \\quit 16 0 16 \\echo typed line 11 0 11 \\screenshot "
                                  "17 0 17 \\condump dump.txt "
                                  "11 0 11 \\echo hello 16 0 16 \\echo typed line ")

        # The next start reads the history back: the newest line comes first.
        with PrivateDisplay() as x:
            run = start_client(d, x)
            time.sleep(1.0)
            x.key("grave")
            time.sleep(0.3)
            x.key("Up", "Return")
            r = run.finish()
        r.check_clean_exit()
        self.assertNotIn("Couldn't read j3history", r.log)
        self.assertIn("]\\quit\n", r.log)


    def check_console_picture(self, path):
        width, height, rows = read_tga(path)
        self.assertEqual((width, height), (640, 480))
        red = lambda p: p[0] > 150 and p[1] < 80 and p[2] < 80
        light = lambda p: min(p) > 150
        # Half the screen: the red bar at the bottom edge of the console.
        self.assertTrue(all(red(p) for p in rows[238][8:632]), rows[238][:8])
        self.assertFalse(any(red(p) for p in rows[250][8:632]))
        # The version text in red small characters at the right.
        self.assertGreater(sum(red(p) for row in rows[216:232] for p in row[560:640]), 40)
        # The input line ("]" then the typed text) and the lines above it in
        # white small characters, left of the middle.
        self.assertGreater(sum(light(p) for row in rows[208:224] for p in row[8:16]), 4)
        self.assertGreater(sum(light(p) for row in rows[100:208] for p in row[8:320]), 400)


@require(EXE)
class GameInput(unittest.TestCase):
    SETUP = (
        "set g_logUserCmds 1\n"
        "set sensitivity 1\n"
        "set m_yaw 0.125\n"
        "set m_pitch 0.125\n"
        "set m_filter 0\n"
        "set cl_mouseAccel 0\n"
        "set cl_freelook 1\n"
        "bind w +forward\n"
        "bind MOUSE1 \"+attack;echo attack pressed\"\n"
        "bind F6 \"echo f6 went down\"\n"
        "exec jbgame.cfg\n"
    )

    def play(self, mouse_mode):
        d = EngineDir("input-game")
        d.write("basej3/inputtest.cfg", self.SETUP)
        with PrivateDisplay() as x:
            run = start_client(d, x, "set in_mouse %d" % mouse_mode, "exec inputtest.cfg")
            self.assertTrue(run.wait_for_log("to CS_ACTIVE", timeout=90), run.log()[-3000:])
            self.assertTrue(run.wait_for_log("usercmd 0 ", timeout=30), run.log()[-3000:])
            x.focus(GAME_WINDOW)
            time.sleep(1.0)
            x.key("F6")
            self.assertTrue(run.wait_for_log("f6 went down", timeout=20), run.log()[-2000:])
            # The view turns right by 80 mouse pixels: 10 degrees.
            x.move_mouse_by(80, 0)
            time.sleep(0.7)
            x.key_down("w")
            time.sleep(0.6)
            x.key_up("w")
            time.sleep(0.4)
            x.mouse_down(1)
            time.sleep(0.5)
            x.mouse_up(1)
            time.sleep(0.4)
            # Down by 40 pixels: 5 degrees of pitch.
            x.move_mouse_by(0, 40)
            time.sleep(0.7)
            x.key("grave")
            time.sleep(0.7)
            # The console in a window lets the mouse go: this turns nothing.
            x.move_mouse_by(80, 0)
            time.sleep(0.7)
            # In a game a console line without a slash would be chat.
            x.type("/quit")
            x.key("Return")
            r = run.finish()
        r.check_clean_exit()
        return r

    def check_commands(self, r):
        cmds = usercmds(r.log)
        self.assertGreater(len(cmds), 20, r.log[-3000:])
        yaw = angle_short(-10.0)
        pitch = angle_short(5.0)
        self.assertEqual(yaw, 63716)
        self.assertEqual(pitch, 910)
        # Angles: only the start, then the turned view, never anything between.
        stages = []
        for c in cmds:
            angles = (c[2], c[3], c[4])
            self.assertIn(angles, [(0, 0, 0), (0, yaw, 0), (pitch, yaw, 0)], c)
            if not stages or stages[-1] != angles:
                stages.append(angles)
        self.assertEqual(stages, [(0, 0, 0), (0, yaw, 0), (pitch, yaw, 0)])
        # Command times only grow.
        times = [c[1] for c in cmds]
        self.assertEqual(times, sorted(times))
        # Moves: the held key gives full running speed forward (cl_run 1,
        # no walking bit), partly held frames less, never sideways.
        forward = [c for c in cmds if c[7]]
        self.assertTrue(forward, "no forward move reached the server")
        self.assertTrue(any(c[7] == 127 and c[5] == ANY_KEY for c in forward), forward)
        for c in cmds:
            self.assertTrue(0 <= c[7] <= 127 and c[8] == 0 and c[9] == 0, c)
            self.assertEqual(c[5] & WALKING, 0, c)
        # The attack button while MOUSE1 is down.
        attack = [c for c in cmds if c[5] & ATTACK]
        self.assertTrue(attack, "no attack button reached the server")
        self.assertTrue(all(c[5] & ANY_KEY for c in attack), attack)
        self.assertTrue(all(c[7] == 0 for c in attack), attack)
        # Once on the press and once on the release: a button the window
        # reports as well as the DirectInput device never counts twice.
        self.assertEqual(r.log.count("attack pressed"), 2, r.log[-2000:])
        # The open console marks the last commands as talking.
        self.assertTrue(cmds[-1][5] & TALKING, cmds[-1])
        first_talk = next(i for i, c in enumerate(cmds) if c[5] & TALKING)
        self.assertTrue(all(c[5] & TALKING for c in cmds[first_talk:]))

    def test_keys_and_cursor_mouse_become_user_commands(self):
        self.check_commands(self.play(-1))

    def test_keys_and_directinput_mouse_become_user_commands(self):
        r = self.play(1)
        self.assertIn("DirectInput initialized.", r.log)
        self.check_commands(r)


if __name__ == "__main__":
    unittest.main()
