"""Errors and bad input in the real engine: drop errors recover at the frame
boundary with the command buffer intact, fatal errors stop the engine, bursts
of errors turn fatal, and bad console input gets its message and nothing
else breaks."""

import unittest

from harness import EngineDir, EXE, require

BANNER = "********************\nERROR: %s\n********************\n"


@require(EXE)
class ErrorLevels(unittest.TestCase):
    def test_drop_error_recovers_with_the_rest_of_the_buffer(self):
        d = EngineDir("drop")
        r = d.run("set developer 1", "echo before;error drop;echo after-drop;quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order("before", BANNER % "Testing drop error", "after-drop"), r.describe())

    def test_fatal_error_stops_the_engine_and_is_logged(self):
        d = EngineDir("fatal")
        r = d.run("set developer 1", "error;echo not-reached", timeout=20)
        self.assertTrue(r.fatal, r.describe())
        self.assertIn("FATAL ERROR: Testing fatal error", r.log)
        self.assertNotIn("not-reached", r.log)
        # The console window shows the error; closing it quits the engine.
        self.assertIn("Testing fatal error", r.error_box or "", r.describe())
        self.assertEqual(r.returncode, 0, r.describe())

    def test_debug_commands_need_developer_at_startup(self):
        d = EngineDir("nodev")
        r = d.run("error;freeze 1;crash;echo still-here;quit")
        r.check_clean_exit()
        for word in ("error", "freeze", "crash"):
            self.assertIn('Unknown command "%s"' % word, r.log)
        self.assertIn("still-here", r.log)

    def test_burst_of_errors_turns_fatal(self):
        # One drop error per frame; dedicated frames are a few milliseconds
        # apart, so the fifth error is the fourth within 100 ms.  On a
        # machine so busy that the frames drift further apart than that, the
        # errors are no burst: try again.
        for attempt in range(4):
            d = EngineDir("burst")
            r = d.run("set developer 1", "error 1", "error 2", "error 3", "error 4", "error 5",
                      "echo survived", "quit", timeout=20)
            if r.fatal:
                break
            self.assertEqual(r.count(BANNER % "Testing drop error"), 5, r.describe())
            self.assertIn("survived", r.log)
        self.assertTrue(r.fatal, r.describe())
        self.assertEqual(r.count(BANNER % "Testing drop error"), 4, r.describe())
        self.assertIn("FATAL ERROR: Testing drop error", r.log)
        self.assertNotIn("survived", r.log)

    def test_freeze_stalls_and_the_engine_goes_on(self):
        d = EngineDir("freeze")
        r = d.run("set developer 1", "freeze 0.5;echo thawed;quit")
        r.check_clean_exit()
        self.assertIn("thawed", r.log)
        self.assertGreaterEqual(r.elapsed, 0.5)

    def test_crash_ends_at_once_abnormally(self):
        d = EngineDir("crash")
        r = d.run("set developer 1", "crash;echo after-crash", timeout=20)
        self.assertFalse(r.timed_out, r.describe())
        self.assertNotEqual(r.returncode, 0)
        self.assertNotIn("after-crash", r.log)


@require(EXE)
class BadInput(unittest.TestCase):
    def test_unknown_command(self):
        d = EngineDir("unknown")
        r = d.run("nosuchcommand with args;echo next-one;quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order('Unknown command "nosuchcommand"', "next-one"), r.describe())

    def test_refused_cvar_sets(self):
        d = EngineDir("refused")
        # (Not a start-up "set" line: those are applied before the cvars exist.)
        r = d.run("echo start;set version hacked;set sv_running 1;echo next-one;version;quit")
        r.check_clean_exit()
        self.assertIn("version is read only.", r.log)
        self.assertIn("sv_running is read only.", r.log)
        self.assertIn("next-one", r.log)
        self.assertNotIn("hacked", r.log.split("next-one", 1)[1])

    def test_overlong_lines_and_tokens_in_a_configuration_file(self):
        d = EngineDir("overlong")
        long_line = "echo " + "a" * 1100 + "\n"
        long_token = 'echo "' + "b" * 9000 + '"\n'
        d.write("basej3/autoexec.cfg",
                long_line + long_token + 'echo "unterminated quote\necho next-line\n' + "set e2e_after 1\n")
        r = d.run("e2e_after", "echo done;quit")
        r.check_clean_exit()
        # A line of more than 1023 characters runs as its first 1023 and then
        # the rest: the echo prints 1018 letters, the rest is a command word.
        self.assertIn("a" * 1018 + " \n", r.log)
        self.assertNotIn("a" * 1019, r.log)
        self.assertIn('Unknown command "' + "a" * 81 + '"', r.log)
        self.assertIn("unterminated quote", r.log)
        self.assertTrue(r.in_order("next-line", '"e2e_after" is:"1^7"', "done"), r.describe())

    def test_garbage_configuration_files(self):
        import random
        rng = random.Random(1234)
        for i in range(3):
            with self.subTest(seed=i):
                d = EngineDir("garbage%d" % i)
                # Printable noise with quotes, separators, comment marks and
                # control bytes, but no word that could quit or exec.
                alphabet = b'abcxyz019 \t\r\n";/*+^\\{}$\x01\x7f\xff'
                noise = bytes(rng.choice(alphabet) for _ in range(6000))
                d.write("basej3/autoexec.cfg", noise + b"\n")
                r = d.run("echo survived;quit", timeout=30)
                r.check_clean_exit()
                self.assertIn("survived", r.log)

    def test_semicolons_inside_quotes_stay(self):
        d = EngineDir("semicolon")
        d.write("basej3/autoexec.cfg", 'echo "one;two";echo three\n')
        r = d.run("quit")
        r.check_clean_exit()
        self.assertIn("one;two \n", r.log)
        self.assertIn("three \n", r.log)


if __name__ == "__main__":
    unittest.main()
