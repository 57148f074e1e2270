"""Keys, mouse buttons and the wheel typed into the real game window of a
local game (xdotool on a private Xvfb) reach their bindings with the engine's
key numbers: the keypad and the separate cursor block, keypad Enter and the
main Enter, Alt+Enter switching the display; the chat line of the
messagemode commands, the notify lines, the scrolled and cleared console
and the debug graph as they are drawn."""
import time
import unittest

from game_window import GAME_WINDOW, PrivateDisplay, read_tga, start_client
from harness import EXE, EngineDir, require

# xdotool key name -> the engine's key name: the keypad keys (NumLock off)
# and their twins of the separate block, which only the extended-key flag
# of the key message tells apart.
KEYS = [
    ("KP_Up", "KP_UPARROW"), ("Up", "UPARROW"),
    ("KP_Down", "KP_DOWNARROW"), ("Down", "DOWNARROW"),
    ("KP_Left", "KP_LEFTARROW"), ("Left", "LEFTARROW"),
    ("KP_Right", "KP_RIGHTARROW"), ("Right", "RIGHTARROW"),
    ("KP_Home", "KP_HOME"), ("Home", "HOME"),
    ("KP_End", "KP_END"), ("End", "END"),
    ("KP_Prior", "KP_PGUP"), ("Prior", "PGUP"),
    ("KP_Next", "KP_PGDN"), ("Next", "PGDN"),
    ("KP_Insert", "KP_INS"), ("Insert", "INS"),
    ("KP_Delete", "KP_DEL"), ("Delete", "DEL"),
    ("KP_Enter", "KP_ENTER"), ("Return", "ENTER"),
    ("KP_Divide", "KP_SLASH"), ("slash", "/"),
    ("KP_Begin", "KP_5"), ("KP_Subtract", "KP_MINUS"), ("KP_Add", "KP_PLUS"),
    ("KP_Multiply", "*"), ("minus", "-"),
    ("F11", "F11"), ("F12", "F12"), ("Tab", "TAB"), ("BackSpace", "BACKSPACE"),
    ("q", "q"), ("bracketleft", "["), ("semicolon", "SEMICOLON"), ("backslash", "\\"),
]

# xdotool mouse button -> key name (in_mouse -1: the window's button and
# wheel messages carry the mouse).
BUTTONS = [(1, "MOUSE1"), (3, "MOUSE2"), (2, "MOUSE3"), (4, "MWHEELUP"), (5, "MWHEELDOWN")]


def binding_config(pairs):
    return "".join('bind %s "echo key %s down"\n' % (name, name) for _, name in pairs)


def pressed(log):
    """The key names of the bindings run, in order (echo ends each word with
    a blank)."""
    lines = (line.rstrip() for line in log.splitlines())
    return [line[4:-5] for line in lines if line.startswith("key ") and line.endswith(" down")]


def white(p):
    return min(p) > 220


def wait_until(predicate, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


@require(EXE)
class KeysIntoTheGame(unittest.TestCase):
    def test_key_numbers_mouse_buttons_wheel_and_alt_enter(self):
        d = EngineDir("keys-game")
        d.write("basej3/keystest.cfg", binding_config(KEYS + BUTTONS) + "exec jbgame.cfg\n")
        with PrivateDisplay() as x:
            run = start_client(d, x, "set in_mouse -1", "exec keystest.cfg")
            self.assertTrue(run.wait_for_log("to CS_ACTIVE", timeout=90), run.log()[-3000:])
            x.focus(GAME_WINDOW)
            time.sleep(1.0)
            for xkey, _ in KEYS:
                x.key(xkey)
            for button, _ in BUTTONS:
                x.xdotool("click", button)
            names = [n for _, n in KEYS + BUTTONS]
            self.assertTrue(wait_until(lambda: len(pressed(run.log())) >= len(names)), pressed(run.log()))
            time.sleep(0.5)
            self.assertEqual(pressed(run.log()), names)

            # Alt+Enter switches to fullscreen and restarts the video; the
            # Enter of it is no key of the game.
            x.key("alt+Return")
            self.assertTrue(run.wait_for_log("...setting mode 3: 640 480 FS", timeout=60), run.log()[-3000:])
            x.console(d, "r_fullscreen")
            self.assertTrue(run.wait_for_log('"r_fullscreen" is:"1', timeout=20), run.log()[-2000:])
            # unbindall leaves nothing to list or to write.
            x.console(d, "echo listing")
            x.console(d, "bindlist")
            x.console(d, "unbindall")
            x.console(d, "bindlist")
            x.console(d, "echo listed")
            self.assertTrue(run.wait_for_log("listed", timeout=20))
            x.console(d, "quit")
            r = run.finish()
        r.check_clean_exit()
        self.assertEqual(pressed(r.log), names)
        self.assertEqual(r.log.count("...setting mode 3: 640 480 W"), 1, r.log)
        listing = r.log[r.log.index("listing"):r.log.index("listed")]
        self.assertIn('KP_UPARROW "echo key KP_UPARROW down"\n', listing)
        self.assertEqual(listing.count('"echo key '), len(names), listing)
        config = d.read("basej3/j3config.cfg")
        self.assertIn("unbindall\n", config)
        self.assertNotIn("bind ", config)


@require(EXE)
class ChatNotifyAndConsole(unittest.TestCase):
    SETUP = (
        # (Each mode's echo runs after it: once it is in the log the next
        # key meets the chat line, or no chat line, for certain.)
        "bind F5 \"messagemode; echo mode1 done\"\n"
        "bind F6 \"messagemode2; echo mode2 done\"\n"
        "bind F7 \"messagemode3; echo mode3 done\"\n"
        "bind F8 \"messagemode4; echo mode4 done\"\n"
        "bind k \"echo k went down\"\n"
        # Notify lines only in the frame that prints them, until a test
        # step asks for more: pictures taken later show none.
        "set con_notifytime 0\n"
        "devmap jx_rooms\n"
    )

    def shot(self, d, x, run, n):
        x.console(d, "screenshot")
        name = "screenshots/shot%04d.tga" % n
        self.assertTrue(run.wait_for_log("Wrote " + name, timeout=20), run.log()[-2000:])
        return read_tga(d.file("basej3/" + name))[2]

    def test_chat_lines_notify_lines_scrolling_clear_wrap_and_graph(self):
        d = EngineDir("keys-chat")
        d.write("basej3/chattest.cfg", self.SETUP)
        with PrivateDisplay() as x:
            run = start_client(d, x, "exec chattest.cfg")
            self.assertTrue(run.wait_for_log("to CS_ACTIVE", timeout=90), run.log()[-3000:])
            x.focus(GAME_WINDOW)
            time.sleep(1.0)

            # No player under the crosshair, no last attacker: the third and
            # fourth modes open no chat line, the key after them runs its
            # binding.
            for mode in ("F7", "F8"):
                x.key(mode)
                self.assertTrue(run.wait_for_log("mode%s done" % (int(mode[1]) - 4), timeout=20))
                x.key("k")
            self.assertTrue(wait_until(lambda: run.log().count("k went down") == 2), run.log()[-2000:])

            # The chat line to everyone: the keys are its text, not bindings;
            # the picture shows the prompt in big white characters at the
            # top left (the module's status line there is yellow).
            x.key("F5")
            self.assertTrue(run.wait_for_log("mode1 done", timeout=20))
            x.type("kind words")
            time.sleep(0.5)
            rows = self.shot(d, x, run, 0)
            self.assertGreater(sum(white(p) for row in rows[0:16] for p in row[8:72]), 60)
            self.assertGreater(sum(white(p) for row in rows[0:16] for p in row[80:240]), 120)
            x.key("Return")
            self.assertTrue(run.wait_for_log("UnnamedPlayer: kind words", timeout=20), run.log()[-2000:])
            self.assertEqual(run.log().count("k went down"), 2)
            # Closed again: the key is a binding once more.
            x.key("k")
            self.assertTrue(wait_until(lambda: run.log().count("k went down") == 3), run.log()[-2000:])

            # The team chat line; Escape closes it without sending.
            x.key("F6")
            self.assertTrue(run.wait_for_log("mode2 done", timeout=20))
            x.type("kept back")
            time.sleep(0.5)
            rows = self.shot(d, x, run, 1)
            self.assertGreater(sum(white(p) for row in rows[0:16] for p in row[8:150]), 100)
            x.key("Escape")
            time.sleep(0.5)
            x.key("k")
            self.assertTrue(wait_until(lambda: run.log().count("k went down") == 4), run.log()[-2000:])
            self.assertNotIn("kept back", run.log())

            # Notify lines: the last lines printed show at the top while they
            # are younger than con_notifytime seconds.
            # (A picture is of the frame drawn before its command runs.)
            quiet = self.shot(d, x, run, 2)
            x.console(d, "set con_notifytime 60; echo NOTIFY NOTIFY NOTIFY NOTIFY")
            noisy = self.shot(d, x, run, 3)
            again = self.shot(d, x, run, 4)
            x.console(d, "set con_notifytime 0")
            gone = self.shot(d, x, run, 5)
            # (Pixels white on one picture and not on the quiet one: the view
            # behind is the same.)
            lit = lambda rows: sum(white(p) and not white(q) for row, base in zip(rows[0:64], quiet[0:64])
                                   for p, q in zip(row[8:400], base[8:400]))
            self.assertGreater(lit(noisy), 200)
            self.assertGreaterEqual(lit(again), lit(noisy))
            self.assertEqual(lit(gone), 0)

            # The console: a word longer than a line is split at its end;
            # lines of words wrap whole words; scrolled back, a row of red
            # marks stands above the input line; clear blanks every line.
            x.key("grave")
            time.sleep(0.8)
            x.console(d, "echo " + "w" * 100)
            x.console(d, "echo " + " ".join("word%02d" % i for i in range(20)))
            for i in range(30):
                x.console(d, "echo filler %d" % i)
            x.console(d, "condump wrapped.txt")
            self.assertTrue(run.wait_for_log("Dumped console text to wrapped.txt.", timeout=20))
            x.key("Prior", "Prior")
            time.sleep(0.5)
            scrolled = self.shot(d, x, run, 6)
            # (The line the picture printed came in while scrolled back: two
            # lines down is not the bottom yet, ctrl-End is.)
            x.key("Next", "Next")
            time.sleep(0.5)
            still = self.shot(d, x, run, 7)
            x.key("ctrl+End")
            time.sleep(0.5)
            bottom = self.shot(d, x, run, 8)
            # (Small characters are half a glyph cell wide: the filtered dots
            # come out at about half their colour.)
            red = lambda p: p[0] > 100 and p[1] < 50 and p[2] < 50
            # Rows 192 to 207 of the half-screen console, just above the input
            # line: the marks, one every four columns (32 pixels) from the
            # first text column on.
            marks = [sum(red(scrolled[y][x0 + dx]) for y in range(192, 208) for dx in range(8))
                     for x0 in range(8, 600, 32)]
            self.assertTrue(all(m > 3 for m in marks), marks)
            self.assertTrue(any(red(p) for row in still[192:208] for p in row[8:600]))
            self.assertFalse(any(red(p) for row in bottom[192:208] for p in row[8:600]))
            x.console(d, "clear")
            x.console(d, "condump cleared.txt")
            self.assertTrue(run.wait_for_log("Dumped console text to cleared.txt.", timeout=20))

            # The debug graph, every sample shifted to -5 (scale 0): a black
            # strip of graphheight pixels along the bottom, each column white
            # for 27 of its 32 pixels.  A height below 1 counts as 1 (no
            # division by zero).
            x.key("grave")
            time.sleep(0.8)
            for line in ("set graphscale 0", "set graphshift -5", "set graphheight 0", "set debuggraph 1"):
                x.console(d, line)
            time.sleep(0.5)
            x.console(d, "set graphheight 32")
            time.sleep(0.3)
            graph = self.shot(d, x, run, 9)
            x.console(d, "quit")
            r = run.finish()
        r.check_clean_exit()

        wrapped = d.read("basej3/wrapped.txt").splitlines()
        self.assertIn("w" * 78, wrapped)
        self.assertEqual(wrapped[wrapped.index("w" * 78) + 1], "w" * 22)
        words = [line for line in wrapped if line.startswith("word")]
        self.assertEqual(" ".join(words).split(), ["word%02d" % i for i in range(20)])
        self.assertTrue(all(len(line) <= 78 for line in wrapped))
        # After clear only condump's own line is left (it prints before it
        # writes), and the empty line being written.
        self.assertEqual(d.read("basej3/cleared.txt"), "Dumped console text to cleared.txt.\n\n")

        self.assertEqual(len(graph), 480)
        black = lambda p: max(p) < 10
        self.assertTrue(all(black(p) for row in graph[448:453] for p in row), "the strip's top is not black")
        self.assertTrue(all(white(p) for row in graph[453:480] for p in row), "the columns are not 27 high")
        self.assertFalse(all(black(p) for p in graph[447]), "the strip is higher than graphheight")


if __name__ == "__main__":
    unittest.main()
