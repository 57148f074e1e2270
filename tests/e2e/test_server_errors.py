"""End-to-end: errors raised while the server runs, in the real program.  A
drop error from the game module, reached through the remote console, shuts
the server down without ending the process; the operator gets the error's
text, and the console capture is let go at once, so the shutdown that follows
prints to the console only."""
import time
import unittest

from server_run import Server, require_server_rig


@require_server_rig
class ServerErrorsTest(unittest.TestCase):
    def test_module_drop_error_through_rcon(self):
        with Server("sv-err") as srv:
            text = srv.rcon("tg_error", wait=1.5)
            self.assertIn("the test game raised an error", text)
            # The capture ended with the error: the shutdown is not sent.
            self.assertNotIn("Server Shutdown", text)
            self.assertTrue(srv.wait_log("Server crashed: the test game raised an error"), srv.log()[-3000:])
            self.assertTrue(srv.wait_log("----- Server Shutdown"))
            time.sleep(0.5)
            self.assertTrue(srv.alive(), srv.log()[-3000:])
            self.assertNotIn("FATAL ERROR", srv.log())
            # The server no longer answers.
            self.assertIsNone(srv.ask("getinfo x", b"\xff\xff\xff\xffinfoResponse", timeout=2))
            srv.kill()
