"""Start-up of the real engine: the fixed order of the configuration files and
the command line's "set" lines, safe starts, the command-line split and its
limits, and the log file."""

import re
import unittest

from harness import EngineDir, EXE, require

PROBE_CONFIGS = {
    "basej3/default.cfg": 'seta com_maxfps 85\nvstr probe\nset probe "echo probe=default"\n',
    "basej3/j3config.cfg": 'vstr probe\nset probe "echo probe=j3config"\n',
    "basej3/autoexec.cfg": 'vstr probe\nset probe "echo probe=autoexec"\nvstr probe\n',
}


@require(EXE)
class StartupOrder(unittest.TestCase):
    def probe_dir(self, name):
        d = EngineDir(name)
        for path, text in PROBE_CONFIGS.items():
            d.write(path, text)
        return d

    def test_configuration_files_and_sets_in_order(self):
        d = self.probe_dir("order")
        r = d.run("set probe \"echo probe=cmdline\"", "vstr probe", "quit")
        r.check_clean_exit()
        # The command line's set is in force before default.cfg runs; each
        # file sees what the one before it set; after the files the command
        # line wins again, and the set line itself runs once more.
        self.assertTrue(r.in_order("execing default.cfg", "probe=cmdline",
                                   "execing j3config.cfg", "probe=default",
                                   "execing autoexec.cfg", "probe=j3config", "probe=autoexec",
                                   "--- Common Initialization Complete ---",
                                   "probe=cmdline"), r.describe())
        self.assertEqual(r.count("--- Common Initialization Complete ---"), 1)

    def test_safe_and_cvar_restart_skip_the_generated_configuration(self):
        for word in ("safe", "cvar_restart", "SAFE"):
            with self.subTest(word=word):
                d = self.probe_dir("safe-" + word)
                r = d.run(word, "quit")
                r.check_clean_exit()
                self.assertIn("execing default.cfg", r.log)
                self.assertNotIn("execing j3config.cfg", r.log)
                self.assertIn("execing autoexec.cfg", r.log)
                # The blanked line is not run as a command.
                self.assertNotIn("Unknown command", r.log)

    def test_version_text(self):
        d = EngineDir("version")
        r = d.run("version", "quit")
        r.check_clean_exit()
        self.assertRegex(r.log, r'"version" is:"Pelvo 1\.0\.a win_msvc-x86 [A-Z][a-z]{2} [ \d]\d \d{4}\^7"')

    def test_log_starts_with_its_opening_line(self):
        d = EngineDir("logfile")
        r = d.run("echo hello-log", "quit", logfile=1)
        r.check_clean_exit()
        self.assertTrue(r.lines[0].startswith("logfile opened on "), r.describe())
        self.assertRegex(r.lines[0], r"logfile opened on \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$")
        self.assertIn("hello-log", r.log)
        # The version line comes before the file system starts: not logged.
        self.assertNotIn("Pelvo 1.0.a win_msvc-x86", r.lines[0])

    def test_no_log_without_logfile(self):
        d = EngineDir("nolog")
        r = d.run("quit", logfile=None)
        self.assertEqual(r.returncode, 0, r.describe())
        self.assertFalse(d.exists("basej3/jconsole.log"))


@require(EXE)
class CommandLine(unittest.TestCase):
    def test_plus_inside_quotes_does_not_split(self):
        d = EngineDir("quotes")
        r = d.run('echo "a+b and c"', "quit")
        r.check_clean_exit()
        self.assertIn("a+b and c \n", r.log)

    def test_forty_commands_make_thirty_two_lines(self):
        d = EngineDir("forty")
        # Line 0 is empty (the text starts with '+'), two lines set logfile
        # and dedicated, 28 echo lines follow, and line 31 holds the rest of
        # the text, '+' signs and all.
        commands = ["echo n%d" % i for i in range(1, 41)] + ["quit"]
        r = d.run(*commands, timeout=6)
        for i in range(1, 29):
            self.assertIn("n%d \n" % i, r.log)
        self.assertIn("n29 +echo n30 +echo n31", r.log)
        self.assertTrue(r.log.rstrip().endswith("+quit"), r.describe())
        # The final quit was swallowed into the last line: the run had to be
        # ended from outside.
        self.assertTrue(r.timed_out)

    def test_oversize_command_line_is_cut(self):
        d = EngineDir("oversize")
        pad = "x" * 1500
        r = d.run("echo head-marker", "quit", "set pad " + pad, "echo tail-marker")
        r.check_clean_exit()
        self.assertIn("head-marker", r.log)
        self.assertNotIn("tail-marker", r.log)

    def test_startup_set_beats_configuration_file(self):
        d = EngineDir("setwins")
        d.write("basej3/autoexec.cfg", "set com_maxfps 33\n")
        r = d.run("set com_maxfps 47", "com_maxfps", "quit")
        r.check_clean_exit()
        self.assertRegex(r.log, r'"com_maxfps" is:"47\^7"')


@require(EXE)
class MissingDefaultConfiguration(unittest.TestCase):
    def test_missing_default_cfg_is_fatal(self):
        d = EngineDir("nodefault")
        d.remove("basej3/default.cfg")
        r = d.run("echo never", "quit", timeout=20)
        self.assertTrue(r.fatal, r.describe())
        self.assertIn("FATAL ERROR: Couldn't load default.cfg", r.log)
        self.assertIn("Couldn't load default.cfg", r.error_box or "", r.describe())
        self.assertNotIn("Common Initialization Complete", r.log)
        self.assertNotIn("never", r.log)


if __name__ == "__main__":
    unittest.main()
