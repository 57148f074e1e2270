"""scripts/run-sample.sh, the main job on the sample content: the client
joins the sample server and plays; the script finds the server wherever it
could bind, and when the server cannot be reached it stops at once and says
why instead of letting its client wait."""
import os
import socket
import subprocess
import time
import unittest

from harness import BUILD, EXE, RUNS, SAMPLE, SOURCE, require

SCRIPT = os.path.join(SOURCE, "scripts", "run-sample.sh")
PROTOCLIENT = os.path.join(BUILD, "tests", "protoclient.exe")


@require(EXE, PROTOCLIENT, os.path.join(SAMPLE, "basej3", "jbgamex86.dll"))
class RunSample(unittest.TestCase):
    def run_sample(self, name, *args, port=None, timeout=120):
        env = dict(os.environ, JEXAL_SAMPLE_RUN=os.path.join(RUNS, "%s-%d" % (name, os.getpid())))
        if port is not None:
            env["JEXAL_SAMPLE_PORT"] = str(port)
        start = time.monotonic()
        r = subprocess.run(["sh", SCRIPT] + list(args), env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
        out = r.stdout.decode("latin-1") + r.stderr.decode("latin-1")
        return r.returncode, out, time.monotonic() - start

    def test_a_taken_port_sends_the_clients_where_the_server_went(self):
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("127.0.0.1", 0))
        try:
            port = holder.getsockname()[1]
            code, out, _ = self.run_sample("sample-taken", port=port)
        finally:
            holder.close()
        self.assertEqual(code, 0, out[-6000:])
        self.assertIn("run-sample: port %d was taken; the server is on " % port, out)
        self.assertIn("---- server exit status: 0, client exit status: 0", out)
        # The client got into the game, walked and talked.
        self.assertIn("cgame: loaded maps/jx_rooms.bsp", out)
        self.assertRegex(out, r"cg_where: origin .* frames [1-9]")
        self.assertIn("SampleClient: hello from the sample client", out)
        self.assertIn("---- the picture: ", out)

    def test_a_server_that_cannot_be_reached_fails_the_run_at_once(self):
        code, out, elapsed = self.run_sample("sample-gone", "+quit")
        self.assertNotEqual(code, 0, out[-4000:])
        self.assertRegex(out, r"run-sample: the server ended \(status \d+\) before it (answered|opened)")
        self.assertLess(elapsed, 60, out[-4000:])


if __name__ == "__main__":
    unittest.main()
