"""Console commands and cvars in the real engine: configuration files run
through the command buffer, the fall-back chain for unknown words, the cvar
commands, and "j3config.cfg" written and read back."""

import unittest

from harness import EngineDir, EXE, require


@require(EXE)
class CommandBuffer(unittest.TestCase):
    def test_configuration_lines_split_and_run_in_order(self):
        d = EngineDir("cmd-lines")
        d.write("basej3/autoexec.cfg",
                'set combo "echo combo-one;echo combo-two"\n'
                'echo "semi;colon kept";echo after-semi\n'
                'exec nested // the rest is a comment\n'
                'vstr combo\n'
                'echo /* skipped */ visible\n')
        d.write("basej3/nested.cfg", "echo nested-ran")
        r = d.run("nosuchword with args", "cmdlist ech*", "quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order("execing autoexec.cfg", "semi;colon kept \n", "after-semi \n",
                                   "execing nested", "nested-ran \n",
                                   "combo-one \n", "combo-two \n", "visible \n"), r.describe())
        self.assertIn('Unknown command "nosuchword"', r.log)
        self.assertIn("echo\n1 commands\n", r.log)

    def test_a_file_that_execs_itself_does_not_hang_start_up(self):
        d = EngineDir("cmd-selfexec")
        # No line end after the last line: each pass leaves the buffer as it
        # found it.
        d.write("basej3/autoexec.cfg", "echo pass\nexec autoexec")
        r = d.run("echo still-alive", "quit", timeout=60)
        r.check_clean_exit()
        self.assertIn("couldn't exec autoexec: more than 256 files executed in one buffer run",
                      r.log)
        # default.cfg took one of the 256 files of the start-up run.
        self.assertEqual(r.count("pass \n"), 255)
        self.assertTrue(r.in_order("--- Common Initialization Complete ---", "still-alive"),
                        r.describe())


@require(EXE)
class ConsoleVariables(unittest.TestCase):
    def test_cvar_commands(self):
        d = EngineDir("cvar-commands")
        r = d.run("set e2e_words one two \"three four\"", "e2e_words",
                  "set e2e_flag 0", "toggle e2e_flag", "e2e_flag",
                  "sv_cheats 0", "version 2",
                  "cvarlist e2e_*", "quit")
        r.check_clean_exit()
        # The start-up pass set the first word; the line itself, run at the
        # first frame, sets the joined words.
        self.assertIn('"e2e_words" is:"one two three four^7" default:"one^7"', r.log)
        self.assertIn('"e2e_flag" is:"1^7" default:"0^7"', r.log)
        self.assertIn("sv_cheats is read only.", r.log)
        self.assertIn("version is read only.", r.log)
        self.assertIn(' e2e_flag "1"\n', r.log)
        self.assertRegex(r.log, r"\n\d+ total cvars\n\d+ cvar indexes\n")

    def test_archived_cvars_survive_a_restart(self):
        d = EngineDir("cvar-archive")
        # The configuration is written at the start of the frame after the
        # change: wait one buffer run before quitting.
        r = d.run('seta e2e_saved "hello; world"', "set e2e_unsaved 1", "wait", "quit")
        r.check_clean_exit()
        config = d.read("basej3/j3config.cfg", default="")
        self.assertIn('seta e2e_saved "hello; world"\n', config)
        self.assertNotIn("e2e_unsaved", config)
        for line in config.splitlines():
            if line.startswith("seta "):
                self.assertEqual(line.count('"'), 2, line)

        r = d.run("e2e_saved", "quit")
        r.check_clean_exit()
        self.assertIn("execing j3config.cfg", r.log)
        self.assertIn('"e2e_saved" is:"hello; world^7"', r.log)


if __name__ == "__main__":
    unittest.main()
