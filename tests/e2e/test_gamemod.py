"""The sample game module (tools/gamemod) in the real engine: a dedicated
server runs each form of jbgame (native library, interpreted bytecode,
compiled bytecode) on the generated map jx_rooms, alone and with a protocol
test client (tests/protoclient) that joins, walks, talks and leaves.

Server and client talk over 127.0.0.1 only, on a port found free for each
run; the server sends no heartbeats (no master server is set)."""

import os
import random
import re
import socket
import subprocess
import unittest

from harness import BUILD, EXE, SOURCE, EngineDir, require

FORMS = {0: "native", 1: "interpreted", 2: "compiled"}
PROTOCLIENT = os.path.join(BUILD, "tests", "protoclient.exe")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
MODULES = (os.path.join(BUILD, "sample", "basej3", "jbgamex86.dll"),
           os.path.join(BUILD, "sample", "basej3", "vm", "jbgame.jvm"))


def free_udp_port():
    """A UDP port free on 127.0.0.1 now (the engine moves on to the next one
    should it be taken meanwhile: the tests read the port from the log)."""
    rnd = random.Random()
    for _ in range(200):
        p = rnd.randint(30000, 60000)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind(("127.0.0.1", p))
            return p
        except OSError:
            pass
        finally:
            s.close()
    raise AssertionError("no free UDP port")


def server_port(log):
    """The port the engine's socket was opened on (the last attempt)."""
    ports = re.findall(r"Opening IP socket: [^:\s]+:(\d+)\n(?!WARNING: UDP_OpenSocket)", log)
    return int(ports[-1]) if ports else None


# Settings every run shares: no master server, a known remote-console
# password, chat not held back by the flood protection.
SERVER_SETS = [
    "set sv_master1 \"\"",
    "set rconPassword gmtest",
    "set sv_floodProtect 0",
]


def module_lines(log):
    """The lines the module printed at its start and for gm_status and
    gm_ents (run in the frame of the map's spawn, so they are the same in
    every run)."""
    start = log.find("------- Game Initialization -------")
    end = log.find("gm_ents done")
    if start < 0 or end < 0:
        return None
    lines = log[start:end].splitlines()
    return [l for l in lines if not l.startswith(("Loading ", "VM file", "jbgame loaded in", "...which"))]


def protoclient(*commands, timeout=120):
    """Runs the protocol test client: (exit code, output)."""
    cmd = ["sh", WINE_RUN, PROTOCLIENT] + list(commands)
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return r.returncode, r.stdout.decode("latin-1", errors="replace").replace("\r\n", "\n")


@require(EXE, *MODULES)
class GameModuleOnADedicatedServer(unittest.TestCase):
    def run_server(self, form, *commands):
        d = EngineDir("gamemod-%s" % FORMS[form])
        r = d.run(*(SERVER_SETS + ["set vm_game %d" % form, "set net_port %d" % free_udp_port()] + list(commands)),
                  timeout=120)
        return d, r

    def test_each_form_starts_the_map_and_answers_alike(self):
        outputs = {}
        for form in FORMS:
            d, r = self.run_server(form, "map jx_rooms", "gm_status", "gm_ents", "echo gm_ents done",
                                   "wait 5", "map_restart 0", "wait 5", "gm_status", "quit")
            r.check_clean_exit()
            log = r.log
            if form == 0:
                self.assertIn("Loading dll file jbgame.\n", log, r.describe())
            else:
                self.assertIn("Loading vm file vm/jbgame.jvm...\n", log, r.describe())
                self.assertNotIn("Loading dll file", log, r.describe())
                self.assertEqual("VM file jbgame compiled to" in log, form == 2, r.describe())
            self.assertTrue(r.in_order("------ Server Initialization ------\n",
                                       "------- Game Initialization -------\n",
                                       "gamename: jbgame\n",
                                       "jbgame: 4 entities spawned, 2 spawn points, 2 movers\n",
                                       "jbgame: level started at 0\n",
                                       "gm_status: time 300 frames 4 entities 68 players 0 movers 2\n",
                                       "  mover 66 func_door at 0.0 0.0 0.0 closed\n",
                                       "1022 worldspawn unlinked at 0.0 0.0 0.0\n",
                                       "==== ShutdownGame (restart) ====\n",
                                       "jbgame: level restarted at ",
                                       "----- Server Shutdown (Server quit) -----\n",
                                       "==== ShutdownGame ====\n"), r.describe())
            self.assertNotIn("ERROR", log, r.describe())
            outputs[form] = module_lines(log)
            self.assertIsNotNone(outputs[form], r.describe())
        self.assertEqual(outputs[1], outputs[0], "interpreted against native")
        self.assertEqual(outputs[2], outputs[0], "compiled against native")

    def test_console_commands_the_module_does_not_know_stay_unknown(self):
        d, r = self.run_server(0, "map jx_rooms", "gm_say", "gm_say hello from the console", "gm_nosuch",
                               "quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order("usage: gm_say <text>\n", "server: hello from the console\n", "gm_nosuch"),
                        r.describe())

    def test_sample_configuration_starts_the_sample_map(self):
        d, r = self.run_server(1, "exec jbgame.cfg", "gm_status", "sv_hostname", "quit")
        r.check_clean_exit()
        self.assertTrue(r.in_order("execing jbgame.cfg\n", "Server: jx_rooms\n", "jbgame: level started at 0\n",
                                   "gm_status: time 300 ", '"sv_hostname" is:"jbgame sample^7"'), r.describe())


@require(EXE, PROTOCLIENT, *MODULES)
class GameModuleWithAClient(unittest.TestCase):
    def start_server(self, form, *extra):
        d = EngineDir("gamemod-client-%s" % FORMS[form])
        running = d.start(*(SERVER_SETS + ["set vm_game %d" % form, "set net_port %d" % free_udp_port()] +
                            list(extra) + ["map jx_rooms"]), timeout=240)
        self.assertTrue(running.wait_for_log("jbgame: level started at 0\n", timeout=90), running.log())
        # The bot library computes the map's reachability over the first
        # frames, seconds on a busy machine, and the level's movers lag
        # behind while it does: the walk through the door starts after it.
        self.assertTrue(running.wait_for_log("AAS initialized.\n", timeout=120), running.log())
        port = server_port(running.log())
        self.assertIsNotNone(port, running.log())
        return "127.0.0.1:%d" % port, running

    def session(self, form):
        address, running = self.start_server(form)
        code, out = protoclient(
            "server " + address, "spawn 1 walker", "print default +scmd", "connect",
            "waitfor -t 30000 active",
            "cs 544",
            "angles 0 0 0", "move 127 0 0", "wait 2500",
            "cmd say hello world", "waitfor -t 10000 line hello world",
            "cmd where", "waitfor -t 10000 line print",
            "cmd fly", "waitfor -t 10000 line fly on",
            "move 0 0 127", "wait 800",
            "cmd dance", "waitfor -t 10000 line unknown command dance",
            "rcon gmtest gm_status", "waitfor -t 10000 line gm_status:",
            "disconnect", "wait 500",
            "rcon gmtest quit", "wait 500")
        r = running.finish()
        return code, out, r

    def test_a_client_joins_walks_talks_and_leaves_in_each_form(self):
        for form in FORMS:
            with self.subTest(form=FORMS[form]):
                code, out, r = self.session(form)
                where = "%s\n--- client ---\n%s" % (r.describe(), out[-4000:])
                self.assertEqual(code, 0, where)
                self.assertIn("c0 cs 544 n\\walker0\\m\\walk", out, where)
                self.assertIn('scmd 1 print "walker0 entered the game\\n"', out, where)
                self.assertIn('print "walker0: hello world\\n"', out, where)
                self.assertIn('print "fly on\\n"', out, where)
                self.assertIn('print "unknown command dance\\n"', out, where)
                # walking east from (-256, 0): through the door into the next room
                m = re.search(r"client 0 walker0 at (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) flying commands (\d+)", out)
                self.assertIsNotNone(m, where)
                self.assertGreater(float(m.group(1)), 16.0, where)
                self.assertGreater(float(m.group(3)), 40.0, "flew up: " + where)
                self.assertGreater(int(m.group(4)), 20, where)
                self.assertIn(" func_door at 0.0 ", out, where)
                self.assertTrue(r.in_order("ClientConnect: 0 walker0\n", "ClientBegin: 0 at -256.0 0.0 25.0\n",
                                           "walker0 entered the game\n", "walker0: hello world\n",
                                           "walker0 disconnected\n", "----- Server Shutdown (Server quit) -----\n"),
                                where)
                self.assertNotIn("ERROR", r.log, where)

    def test_connections_are_denied_while_the_cvar_holds_a_text(self):
        address, running = self.start_server(2, "set g_denyConnect \"Closed for testing\"")
        code, out = protoclient("server " + address, "spawn 1 knocker", "print all", "connect",
                                "wait 3000", "expect state disconnected", "rcon gmtest quit", "wait 500")
        r = running.finish()
        where = "%s\n--- client ---\n%s" % (r.describe(), out[-4000:])
        self.assertIn("Closed for testing", out, where)
        self.assertNotIn("state active", out, where)
        self.assertNotIn("ClientBegin", r.log, where)


if __name__ == "__main__":
    unittest.main()
