"""A bot walking by its routes in the real engine: a dedicated server runs
jbgame (the native library and the compiled bytecode, one source) on
jx_rooms; once the bot library has computed the map's reachabilities and
become ready ("AAS initialized."), a bot added with "addbot" walks from its
spawn point in room a through the doorway (its door opens as the bot comes
near) to the spawn point in room b, steered by the movement AI along the
route the library found.  jbgame reports each goal reached; its gm_status
lines show the bot's origin along the way.

The test waits for log lines and asks the server through its remote
console, so a slow machine only makes it take longer.  The server sends no
heartbeats and listens on a 127.0.0.1 port found free."""

import re
import unittest

import test_gamemod as gamemod
from harness import EXE, require
from server_run import Server

FORMS = {0: "native", 2: "compiled"}
STATUS = re.compile(r"  client 0 Ember at (\S+) (\S+) (\S+) walking commands (\d+)\n")
REPORT = re.compile(r"jbgame: Ember (reached spawn point|in area) (\d+) at (\S+) (\S+) (\S+)\n")
# The spawn points of jx_rooms: room a's (where the bot starts) and room b's.
START = (-256.0, 0.0)
GOAL = (256.0, 0.0)
# The doorway between them: x 0..16, y -32..32 (the door slides out of it).
DOORWAY = (0.0, 16.0, 32.0)


def flat_distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5


def reports(log):
    """jbgame's reports on the bot: (kind, number, (x, y, z)) in order."""
    return [(kind, int(n), (float(x), float(y), float(z))) for kind, n, x, y, z in REPORT.findall(log)]


@require(EXE, *gamemod.MODULES)
class BotWalksOnADedicatedServer(unittest.TestCase):
    def test_added_bot_walks_its_route_to_the_other_room(self):
        for form in FORMS:
            with self.subTest(form=FORMS[form]):
                self.walk(form)

    def walk(self, form):
        srv = Server("bot-walk-%s" % FORMS[form], "set vm_game %d" % form, "set sv_floodProtect 0",
                     "set g_botRoute 1", module="sample", timeout=400)
        with srv:
            # Reachabilities are computed over the first frames.
            self.assertTrue(srv.wait_log("AAS initialized.\n", timeout=240), srv.log()[-4000:])
            reply = srv.rcon("addbot ember")
            self.assertIn("addbot: Ember is client 0", reply, srv.log()[-4000:])
            # A bot runs 320 units a second: the route, about 520 units,
            # takes two seconds of level time.
            arrived = srv.wait_log("jbgame: Ember reached spawn point 1 at ", timeout=120)
            status = srv.rcon("gm_status", wait=0.3)
            result = srv.stop()
        log = result.log
        describe = "gm_status: %s\n%s" % (status, result.describe())
        self.assertTrue(arrived, describe)
        seen = reports(log)
        # It reached for its own spawn point first (where it stands), then
        # walked area by area to the other one.
        self.assertIn(("reached spawn point", 0, (-256.0, 0.0, 25.0)), seen, describe)
        seen = seen[seen.index(("reached spawn point", 0, (-256.0, 0.0, 25.0))):]
        end = [i for i, r in enumerate(seen) if r[:2] == ("reached spawn point", 1)][0]
        walk = [r[2] for r in seen[1:end + 1]]
        self.assertLess(flat_distance(walk[-1], GOAL), 48.0, describe)
        areas = [r[1] for r in seen[1:end] if r[0] == "in area"]
        self.assertGreaterEqual(len(areas), 3, describe)
        # Through the doorway (the one way from room a to room b): seen on
        # both sides of it and never beside it, inside the wall.
        self.assertTrue(any(p[0] < DOORWAY[0] for p in walk) and any(p[0] > DOORWAY[1] for p in walk), describe)
        for x, y, z in walk:
            if DOORWAY[0] - 16.0 <= x <= DOORWAY[1] + 16.0:
                self.assertLess(abs(y), DOORWAY[2], describe)
        # Onward: it kept going, and by its own user commands.
        commands = [int(m[3]) for m in STATUS.findall(status)]
        self.assertTrue(commands and commands[-1] > 0, describe)
        self.assertNotIn("Fatal: ", log, describe)


if __name__ == "__main__":
    unittest.main()
