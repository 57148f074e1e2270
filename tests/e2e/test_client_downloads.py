"""Downloads between two engine processes: a client that lacks a pak the
dedicated server references fetches it block by block over the game
connection, renames it into place, restarts its file system and enters the
game; with downloads off it warns and joins without the pak."""
import os
import random
import unittest
import zipfile

from client_run import Client
from harness import EXE, require
from server_run import Server


def make_pak(path, size, seed):
    """A pak whose one member is `size` random (incompressible) bytes."""
    r = random.Random(seed)
    data = bytes(r.getrandbits(8) for _ in range(size))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        info = zipfile.ZipInfo("maps/extra.dat", date_time=(2020, 1, 1, 0, 0, 0))
        z.writestr(info, data)
    with open(path, "rb") as f:
        return f.read()


@require(EXE)
class ClientDownloadTest(unittest.TestCase):
    def client(self, name, srv, allow):
        cl = Client(name, "connect 127.0.0.1:%d" % srv.port, timeout=300, start=False,
                    sets=[("fs_game", "mymod"), ("cl_allowDownload", allow), ("developer", "1")])
        # With a mod, the engine's files (its log among them) go to the mod's
        # directory.
        cl.log = lambda: cl.dir.read("mymod/jconsole.log", default="")
        return cl.start()

    def start_server(self, name, *commands):
        srv = Server(name, *commands, game="mymod", start=False)
        self.pak = make_pak(srv.dir.file("mymod/extra.pk3"), 150000, 11)
        srv.start()
        self.addCleanup(srv.kill)
        return srv

    def test_missing_pak_comes_down_and_the_game_starts(self):
        srv = self.start_server("cl-dl-server", "set sv_allowDownload 1")
        with self.client("cl-dl", srv, "1") as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=120), cl.log()[-4000:])
            log = cl.log()
            self.assertIn("Need paks: @mymod/extra.pk3@mymod/extra.pk3", log)
            self.assertIn("***** CL_BeginDownload *****\nLocalname: mymod/extra.pk3\nRemotename: mymod/extra.pk3\n",
                          log)
            # Block by block, in order, into the temporary name, then renamed.
            with open(cl.dir.file("mymod/extra.pk3"), "rb") as f:
                self.assertEqual(f.read(), self.pak)
            self.assertFalse(cl.dir.exists("mymod/extra.pk3.tmp"))
            self.assertNotIn("Expected block", log.split("Need paks")[0])
            # The file system restarted and the new game state found the pak:
            # the game starts once, after the download.
            self.assertEqual(log.count("cgame: loaded maps/jx_rooms.bsp"), 1)
            self.assertLess(log.index("Need paks"), log.index("cgame: loaded"))
            self.assertNotIn("You are missing some files", log)
            self.assertNotIn("ERROR", log)
            out = cl.command("cl_downloadName", "is:")
            self.assertIn('"cl_downloadName" is:""', out.replace("^7", ""))
            self.assertTrue(srv.wait_log('file "mymod/extra.pk3" completed'), srv.log()[-3000:])
            cl.quit().check_clean_exit()

    def test_without_downloads_the_client_warns_and_joins(self):
        srv = self.start_server("cl-nodl-server", "set sv_allowDownload 1")
        with self.client("cl-nodl", srv, "0") as cl:
            self.assertTrue(cl.wait_log("cgame: loaded maps/jx_rooms.bsp", timeout=120), cl.log()[-4000:])
            log = cl.log()
            self.assertIn("\nWARNING: You are missing some files referenced by the server:\n", log)
            self.assertIn("You might not be able to join the game\nGo to the setting menu to turn on autodownload, "
                          "or get the file elsewhere\n", log)
            self.assertFalse(cl.dir.exists("mymod/extra.pk3"))
            cl.quit().check_clean_exit()

    def test_udp_downloads_disabled_on_the_client_drop_the_connection(self):
        srv = self.start_server("cl-dl4-server", "set sv_allowDownload 1")
        with self.client("cl-dl4", srv, "5") as cl:
            self.assertTrue(cl.wait_log("UDP Downloads are disabled on your client. (cl_allowDownload is 5)",
                                        timeout=120), cl.log()[-4000:])
            self.assertFalse(cl.dir.exists("mymod/extra.pk3.tmp"))
            cl.quit().check_clean_exit()


if __name__ == "__main__":
    unittest.main()
