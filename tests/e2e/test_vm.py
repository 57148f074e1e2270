"""The module host in the real engine: its cvars and commands at start-up,
and the module modes kept across runs in the configuration."""

import unittest

from harness import EngineDir, EXE, require


@require(EXE)
class ModuleHost(unittest.TestCase):
    def test_commands_with_no_module_loaded(self):
        d = EngineDir("vm-commands")
        r = d.run("vminfo", "vmprofile", "echo after-profile", "quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order("Registered virtual machines:\n", "after-profile"), r.describe())
        # No module called yet: the profile prints nothing at all.
        before = r.log.index("Registered virtual machines:\n") + len("Registered virtual machines:\n")
        self.assertEqual(r.log[before:r.log.index("after-profile")].strip(), "", r.describe())

    def test_module_modes_default_to_native_and_are_archived(self):
        d = EngineDir("vm-modes")
        r = d.run("vm_game", "vm_cgame", "vm_ui", "quit")
        r.check_clean_exit()
        for name in ("vm_game", "vm_cgame", "vm_ui"):
            self.assertIn('"%s" is:"0^7" default:"0^7"' % name, r.log)

        r = d.run("seta vm_game 2", "set vm_ui 1", "wait", "quit")
        r.check_clean_exit()
        config = d.read("basej3/j3config.cfg", default="")
        self.assertIn('seta vm_game "2"\n', config)
        self.assertIn('seta vm_ui "1"\n', config)

        r = d.run("vm_game", "quit")
        r.check_clean_exit()
        self.assertIn('"vm_game" is:"2^7" default:"0^7"', r.log)


if __name__ == "__main__":
    unittest.main()
