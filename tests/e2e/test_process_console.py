"""Prints reach both the console window and "jconsole.log"; lines typed
into the window run as commands."""

import os
import unittest

from harness import CONSOLE_TOOL, EngineDir, EXE, require


@require(EXE, CONSOLE_TOOL)
class ConsoleWindow(unittest.TestCase):
    def test_prints_reach_window_and_log_and_typed_lines_run(self):
        d = EngineDir("window")
        # Runs until the quit typed below (a "wait" would hold typed lines
        # back too: they join the end of the command buffer).
        run = d.start("echo to-window-and-log", timeout=60)
        try:
            self.assertTrue(run.wait_for_log("to-window-and-log"), run.log())
            code, text = d.console_tool("read")
            self.assertEqual(code, 0)
            self.assertIn("to-window-and-log", text)
            self.assertIn("--- Common Initialization Complete ---", text)
            # The version line comes first, before the log could open.
            self.assertRegex(text.splitlines()[0], r"^Pelvo 1\.0\.a win_msvc-x86 [A-Z][a-z]{2} [ \d]\d \d{4}$")
            self.assertNotIn("Pelvo 1.0.a", run.log())
            # Colour codes stay out of the window, line ends are CR LF.
            self.assertNotIn("^7", text)
            self.assertIn("to-window-and-log \r\n", text)

            code, _ = d.console_tool("type", "echo typed-line")
            self.assertEqual(code, 0)
            self.assertTrue(run.wait_for_log("typed-line \n"), run.log())
            d.console_tool("type", "quit")
        finally:
            r = run.finish()
        self.assertFalse(r.timed_out, r.describe())
        self.assertEqual(r.returncode, 0, r.describe())


if __name__ == "__main__":
    unittest.main()
