"""The bot library in the real engine: a dedicated server runs jbgame (the
native library and the bytecode, both built from one source), which sets the
library's variables, sets it up and loads the map at the level's start and
shuts it down at the end; the library's set-up lines reach the console and
its log "botlib.log" is written in the working directory.  A bot added with
the module's "addbot" loads its character (interpolated between two skill
levels, or the default character when its own file is missing) and its chat
file from the sample bot files.

The server sends no heartbeats and listens on 127.0.0.1 ports found free."""

import unittest

import test_gamemod as gamemod
from harness import EXE, EngineDir, require

FORMS = {0: "native", 2: "compiled"}


@require(EXE, *gamemod.MODULES)
class BotLibraryOnADedicatedServer(unittest.TestCase):
    def run_server(self, name, form, *commands):
        d = EngineDir("bot-%s-%s" % (name, FORMS[form]))
        sets = gamemod.SERVER_SETS + ["set vm_game %d" % form, "set net_port %d" % gamemod.free_udp_port(),
                                      "set g_botLog 1"]
        r = d.run(*(sets + list(commands)), timeout=120)
        r.check_clean_exit()
        return d, r

    def test_library_comes_up_with_the_level_and_goes_with_it(self):
        for form in FORMS:
            d, r = self.run_server("life", form, "map jx_rooms", "wait 5", "map_restart 0", "wait 5", "quit")
            self.assertTrue(r.in_order("------- Game Initialization -------\n",
                                       "Opened log botlib.log\n",
                                       "------- BotLib Initialization -------\n",
                                       "loaded syn.c\n", "loaded rnd.c\n", "loaded match.c\n", "loaded rchat.c\n",
                                       "jbgame: bot library set-up\n",
                                       "------------ Map Loading ------------\n",
                                       "jbgame: bot library map load",
                                       "jbgame: level started at 0\n",
                                       # An in-place restart keeps the library.
                                       "==== ShutdownGame (restart) ====\n",
                                       "jbgame: level restarted at ",
                                       "----- Server Shutdown (Server quit) -----\n",
                                       "Closed log botlib.log\n",
                                       "jbgame: bot library shutdown\n",
                                       "==== ShutdownGame ====\n"), r.describe())
            self.assertEqual(r.count("------- BotLib Initialization -------\n"), 1, r.describe())
            self.assertNotIn("bot library used before being setup", r.log, r.describe())
            self.assertNotIn("still open in precompiler", r.log, r.describe())
            self.assertTrue(d.exists("botlib.log"), r.describe())

    def test_added_bot_loads_its_character_and_chat(self):
        for form in FORMS:
            d, r = self.run_server("addbot", form, "map jx_rooms", "addbot ember 3", "addbot default",
                                   "addbot nobody", "wait 10", "gm_status", "quit")
            # Skill 3 lies between the levels 1 and 4 of the file and of the
            # default character; the second bot shares the cached default.
            self.assertTrue(r.in_order("loaded skill 1 from bots/default_c.c\n",
                                       "loaded skill 1 from bots/ember_c.c\n",
                                       "loaded skill 4 from bots/default_c.c\n",
                                       "loaded skill 4 from bots/ember_c.c\n",
                                       "Ember entered the game\n",
                                       "loaded ember from bots/ember_t.c\n",
                                       "addbot: Ember is client 0 at skill 3.00, chat ember from bots/ember_t.c\n",
                                       # Its greeting, said through the elementary actions.
                                       "Ember: ",
                                       "loaded cached skill 1.000000 from bots/default_c.c\n",
                                       "addbot: Default is client 1 at skill 1.00, chat default from "
                                       "bots/default_t.c\n",
                                       "Default: ",
                                       # A character file that is not there: the default.
                                       "counldn't load bots/nobody_c.c\n",
                                       "couldn't find skill 1 in bots/nobody_c.c\n",
                                       "loaded cached default skill 1 from bots/nobody_c.c\n",
                                       "addbot: Default is client 2 at skill 1.00",
                                       "  client 0 Ember at ",
                                       "  client 1 Default at ",
                                       "  client 2 Default at "), r.describe())
            log = d.read("botlib.log")
            # The interpolated character is dumped to the library log.
            self.assertIn("bots/ember_c.cskill 3\n{\n", log)
            self.assertIn("\n    0 Ember\n", log)


if __name__ == "__main__":
    unittest.main()
