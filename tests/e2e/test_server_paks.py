"""End-to-end: the pure check and pak downloads between a dedicated server
and protocol test clients that have data trees of their own."""
import os
import random
import shutil
import zipfile
import unittest

from protoclient_driver import ProtoClient
from server_run import Server, require_server_rig


def make_pak(path, members, seed=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)


def random_bytes(n, seed):
    r = random.Random(seed)
    return bytes(r.getrandbits(8) for _ in range(n))


@require_server_rig
class PureServerTest(unittest.TestCase):
    """sv_pure 1: a client must name the paks it uses, and the client game
    and user interface modules must come from the server's paks."""

    def setUp(self):
        self.srv = Server("sv-pure", "set sv_pure 1", start=False, developer=1)
        make_pak(self.srv.dir.file("basej3/zz_modules.pk3"),
                 [("vm/cgame.jvm", b"client game code"), ("vm/ui.jvm", b"interface code")])
        self.srv.start()
        self.client_tree = os.path.join(self.srv.dir.path, "client-tree")
        shutil.copytree(self.srv.dir.file("basej3"), os.path.join(self.client_tree, "basej3"),
                        ignore=shutil.ignore_patterns("*.log", "*.dll", "*.cfg"))

    def tearDown(self):
        self.srv.kill()

    def test_the_same_paks_pass(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 clean", "option datadir %s" % self.client_tree, "connect",
                     "waitfor -t 30000 active", "waitfor snaps 10")
            cs1 = [l for l in pc.all_lines() if l.startswith("c0 cs 1 ")][0]
            self.assertIn("\\sv_pure\\1", cs1)
            self.assertIn("\\sv_paks\\", cs1)
            self.assertTrue(self.srv.wait_log("Going from CS_PRIMED to CS_ACTIVE for clean0"))
            self.assertNotIn("Unpure", self.srv.log())

    def test_a_changed_pak_is_an_unpure_client(self):
        make_pak(os.path.join(self.client_tree, "basej3", "zz_modules.pk3"),
                 [("vm/cgame.jvm", b"patched client game"), ("vm/ui.jvm", b"interface code")])
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 dirty", "option datadir %s" % self.client_tree, "connect",
                     "waitfor -t 30000 state disconnected")
            pc.wait_line("Unpure client detected. Invalid .PK3 files referenced!", timeout=10)
            self.assertTrue(self.srv.wait_log("dirty0^7 Unpure client detected"))

    def test_an_extra_pak_is_an_unpure_client(self):
        make_pak(os.path.join(self.client_tree, "basej3", "zzz_mine.pk3"), [("maps/mine.txt", b"local")])
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 extra", "option datadir %s" % self.client_tree, "connect",
                     "waitfor -t 30000 state disconnected")
            pc.wait_line("Unpure client detected", timeout=10)

    def test_a_client_that_never_answers_never_enters(self):
        with ProtoClient("server 127.0.0.1:%d" % self.srv.port) as pc:
            pc.check("spawn 1 mute", "option pure 0", "connect", "waitfor -t 30000 state primed", "wait 3000",
                     "expect state primed")
            self.assertNotIn("CS_ACTIVE for mute0", self.srv.log())


@require_server_rig
class NotPureServerTest(unittest.TestCase):
    def test_any_client_enters(self):
        with Server("sv-notpure") as srv, ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 2 any", "select 1", "option pure 0", "select all", "connect",
                     "waitfor -t 30000 active")


@require_server_rig
class DownloadTest(unittest.TestCase):
    """A mod pak that the server references comes down block by block."""

    def make_server(self, name, *commands):
        srv = Server(name, *commands, game="mymod", start=False)
        self.pak_data = random_bytes(9000, 7)
        make_pak(srv.dir.file("mymod/extra.pk3"), [("maps/extra.dat", self.pak_data),
                                                    ("scripts/extra.txt", b"x" * 300)])
        with open(srv.dir.file("mymod/extra.pk3"), "rb") as f:
            self.pak = f.read()
        srv.start()
        self.addCleanup(srv.kill)
        # The client has the base game, not the mod.
        self.tree = os.path.join(srv.dir.path, "client-tree")
        os.makedirs(os.path.join(self.tree, "basej3"))
        for name in os.listdir(srv.dir.file("basej3")):
            if name.endswith(".pk3"):
                shutil.copy(srv.dir.file("basej3/" + name), os.path.join(self.tree, "basej3", name))
        return srv

    def test_missing_pak_downloads_then_the_game_starts(self):
        srv = self.make_server("sv-dl", "set sv_allowDownload 1")
        with ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 1 fetch", "option datadir %s" % self.tree, "option download 1", "connect",
                     "waitfor -t 30000 line dl need @mymod/extra.pk3@mymod/extra.pk3",
                     "waitfor -t 60000 line dl done mymod/extra.pk3 %d" % len(self.pak),
                     "waitfor -t 30000 active")
            with open(os.path.join(self.tree, "mymod", "extra.pk3"), "rb") as f:
                self.assertEqual(f.read(), self.pak)
            blocks = [l for l in pc.all_lines() if l.startswith("c0 dl block ")]
            sizes = [int(l.split()[4]) for l in blocks]
            # Blocks of 2048 bytes, the last short, then the empty end block.
            self.assertEqual(sizes[-1], 0)
            self.assertTrue(all(s == 2048 for s in sizes[:-2]), sizes)
            self.assertEqual(sum(sizes), len(self.pak))
            self.assertEqual([int(l.split()[3]) for l in blocks], list(range(len(blocks))))
            self.assertIn("c0 dl finished", pc.all_lines())
            # The new game state found the pak: one download, two game states.
            self.assertEqual(len(pc.grep("c0 gamestate")), 2)
            self.assertTrue(srv.wait_log('file "mymod/extra.pk3" completed'))

    def test_an_unreferenced_name_is_refused(self):
        srv = self.make_server("sv-dl-ref", "set sv_allowDownload 1")
        with ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 1 sneaky", "connect", "waitfor -t 30000 active", "download mymod/secret.pk3",
                     "waitfor -t 20000 state disconnected")
            pc.wait_line('is not referenced and cannot be downloaded', timeout=5)

    def test_downloads_disabled_on_the_server(self):
        srv = self.make_server("sv-dl-off")
        with ProtoClient("server 127.0.0.1:%d" % srv.port) as pc:
            pc.check("spawn 1 denied", "option datadir %s" % self.tree, "option download 1", "connect",
                     "waitfor -t 30000 state disconnected")
            pc.wait_line('because autodownloading is disabled on the server', timeout=5)
            self.assertFalse(os.path.exists(os.path.join(self.tree, "mymod", "extra.pk3")))


if __name__ == "__main__":
    unittest.main()
