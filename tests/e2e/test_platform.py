"""End-to-end checks of the platform layer: the real engine under Wine,
its command line, its console window and its fatal-error exit."""
import os
import time
import unittest

from console_driver import CONSOLETOOL, ENGINE, EngineRun, cvar_line
from harness import EngineDir, require


@require(ENGINE, CONSOLETOOL)
class CommandLine(unittest.TestCase):
    def test_quoted_arguments_survive_the_plus_split(self):
        # Wine rebuilds the command line and quotes every argument that holds
        # a blank: a value, a whole command, a command with its own quotes.
        args = ["+set", "dedicated", "1",
                "+set", "sv_hostname", "Big Joe",
                "+set g_motd Welcome all",
                '+set g_team "Red Rovers"',
                # A quoted '+' is part of the value, not a new command.
                "+set", "g_plus", "a + b"]
        with EngineRun(args, tag="cmdline") as run:
            run.wait_for_output("--- Common Initialization Complete ---")
            for name in ["sv_hostname", "g_motd", "g_team", "g_plus"]:
                run.type(name)
            out = run.wait_for_output("]g_plus\r\n")
            out = run.wait_for_output(cvar_line("g_plus", "a + b"))
            self.assertIn(cvar_line("sv_hostname", "Big Joe"), out)
            self.assertIn(cvar_line("g_motd", "Welcome all"), out)
            self.assertIn(cvar_line("g_team", "Red Rovers"), out)

    def test_command_line_is_cut_at_1023_characters(self):
        # An echo of numbered words crosses the 1023rd character; the
        # command behind it is lost.
        words = ["w%04d" % i for i in range(250)]
        args = ["+set", "dedicated", "1", "+echo"] + words + ["+set", "after", "1"]
        line = " ".join(args)[:1023]
        kept = line.split("+echo ", 1)[1].split()
        self.assertLess(len(kept), len(words))
        with EngineRun(args, tag="cut") as run:
            run.wait_for_output("--- Common Initialization Complete ---")
            out = run.wait_for_output(" ".join(kept) + " \r\n")
            self.assertNotIn(words[len(kept)], out)
            run.type("after")
            out = run.wait_for_output("]after\r\n")
            self.assertNotIn(cvar_line("after", "1"), out)


@require(ENGINE, CONSOLETOOL)
class ConsoleWindow(unittest.TestCase):
    def test_hidden_after_start_up_in_a_game(self):
        with EngineRun([], tag="hide") as run:
            run.wait_for_output("Working directory: ")
            deadline = time.monotonic() + 20
            state = run.state()
            while state and state["visible"] != "0" and time.monotonic() < deadline:
                time.sleep(0.1)
                state = run.state()
            self.assertEqual(state["visible"], "0")
            self.assertEqual(state["input"], "1")

    def test_viewlog_keeps_it_visible_and_close_only_hides(self):
        with EngineRun(["+set", "viewlog", "1"], tag="viewlog") as run:
            run.wait_for_output("Working directory: ")
            time.sleep(0.5)
            self.assertEqual(run.state()["visible"], "1")
            # Closing the window of a game hides it and sets viewlog to 0;
            # the engine runs on and still takes typed lines.
            self.assertEqual(run.tool("close")[0], 0)
            run.type("viewlog")
            out = run.wait_for_output("]viewlog\r\n")
            out = run.wait_for_output(cvar_line("viewlog", "0"))
            self.assertEqual(run.state()["visible"], "0")
            self.assertIsNone(run.proc.poll())

    def test_typed_lines_run_and_are_echoed(self):
        with EngineRun(["+set", "dedicated", "1"], tag="typed") as run:
            run.wait_for_output("--- Common Initialization Complete ---")
            run.type("echo one two")
            out = run.wait_for_output("]echo one two\r\none two")
            self.assertIn("]echo one two\r\n", out)
            # Colour codes never reach the window.
            run.type("echo ^1red^7white")
            out = run.wait_for_output("redwhite")
            self.assertNotIn("^1red", out.split("]echo")[-1].split("\r\n", 1)[1])

    def test_closing_a_dedicated_server_quits(self):
        with EngineRun(["+set", "dedicated", "1"], tag="dedclose") as run:
            run.wait_for_output("--- Common Initialization Complete ---")
            self.assertEqual(run.tool("close")[0], 0)
            self.assertEqual(run.wait_exit(), 0)

    def test_quit_command_exits_with_code_0(self):
        with EngineRun(["+set", "dedicated", "1", "+quit"], tag="quit") as run:
            self.assertEqual(run.wait_exit(), 0)


def wait_error_box(run, timeout=20):
    """Asks the console tool for the error box until it answers (code 0) or
    the time is up; returns its last (code, text)."""
    deadline = time.monotonic() + timeout
    code, text = run.tool("error")
    while code != 0 and time.monotonic() < deadline:
        time.sleep(0.2)
        code, text = run.tool("error")
    return code, text


@require(ENGINE, CONSOLETOOL)
class FatalError(unittest.TestCase):
    def check_error_box_waits(self, args, message, close="close"):
        with EngineRun(args, tag="fatal") as run:
            code, text = wait_error_box(run)
            self.assertEqual(code, 0, "no error box")
            self.assertEqual(text, message[:79])
            state = run.state()
            self.assertEqual(state, {"visible": "1", "iconic": "0", "input": "0", "errorbox": "1"})
            self.assertIn(message + "\r\n", run.output())
            # It waits for the user: still there a while later.
            time.sleep(1.0)
            self.assertIsNone(run.proc.poll())
            self.assertEqual(run.tool(close)[0], 0)
            self.assertEqual(run.wait_exit(), 0)

    def test_fatal_error_in_a_game_shows_the_box_until_closed(self):
        self.check_error_box_waits(["+set", "developer", "1", "+error"], "Testing fatal error")

    def test_fatal_error_on_a_dedicated_server_closes_too(self):
        self.check_error_box_waits(["+set", "dedicated", "1", "+set", "developer", "1", "+error"],
                                   "Testing fatal error")

    def test_quit_button_ends_the_wait(self):
        self.check_error_box_waits(["+set", "developer", "1", "+error"], "Testing fatal error", close="quit")


@require(ENGINE, CONSOLETOOL)
class OsVersion(unittest.TestCase):
    def test_windows_3_is_refused(self):
        with EngineRun(["+set", "dedicated", "1"], tag="win31", version="win31") as run:
            code, text = wait_error_box(run)
            self.assertEqual(text, "Jexal3 requires Windows version 4 or greater")
            self.assertEqual(run.tool("close")[0], 0)
            self.assertEqual(run.wait_exit(), 0)

    def test_arch_follows_the_reported_version(self):
        for version, arch in [("win98", "win98"), ("win95", "win95"), ("nt40", "winnt")]:
            with self.subTest(version=version):
                with EngineRun(["+set", "dedicated", "1"], tag=version, version=version) as run:
                    run.wait_for_output("--- Common Initialization Complete ---")
                    run.type("arch")
                    run.wait_for_output(cvar_line("arch", arch) + '"')
                    run.type("quit")
                    self.assertEqual(run.wait_exit(), 0)


@require(ENGINE)
class DirectoryListing(unittest.TestCase):
    def test_listing_order_and_filter_walk_in_the_engine(self):
        d = EngineDir("platform-dirs")
        for name in ["b.cfg", "a.cfg", "c.cfg", "notes.txt", "deeper/d.cfg"]:
            d.write("basej3/plist/" + name, "// %s\n" % name)
        r = d.run("dir plist .cfg", "fdir *plist*.cfg", "quit")
        r.check_clean_exit()
        # The loose directory is listed in descending byte order, files only.
        head = "Directory of plist .cfg\n---------------\n"
        self.assertIn(head, r.log, r.describe())
        listing = r.log.split(head, 1)[1].split("---------------\n", 1)[0]
        self.assertEqual(listing, "c.cfg\nb.cfg\na.cfg\n", r.describe())
        # The filter walk goes down into sub-directories.
        self.assertIn("plist/deeper/d.cfg\n", r.log, r.describe())
        self.assertIn("4 files listed", r.log, r.describe())


if __name__ == "__main__":
    unittest.main()
