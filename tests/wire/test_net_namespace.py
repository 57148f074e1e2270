"""Socket behaviour that needs a network of its own: runs the broadcast
tests of the Windows socket test program inside a private network
namespace (only the loopback interface, no broadcast route), so that no
test datagram ever reaches a real network."""
import os
import shutil
import subprocess
import unittest

BUILD = os.environ.get("JEXAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("JEXAL_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.path.join(BUILD, "tests", "test_win32.exe")


def namespaces_work():
    if not shutil.which("unshare") or not shutil.which("ip"):
        return False
    r = subprocess.run(["unshare", "-n", "sh", "-c", "ip link set lo up"], capture_output=True, timeout=30)
    return r.returncode == 0


@unittest.skipUnless(os.path.exists(PROGRAM) and namespaces_work(), "needs the test program and unshare -n")
class PrivateNetwork(unittest.TestCase):
    def test_broadcasts_without_support_are_silent(self):
        # netns-run gives the namespace a wine server of its own: one outside
        # it would create the test's sockets on the host network.
        netns_run = os.path.join(SOURCE, "scripts", "netns-run")
        wine_run = os.path.join(SOURCE, "scripts", "wine-run")
        env = dict(os.environ, JEXAL_NETNS="1")
        r = subprocess.run([netns_run, wine_run, PROGRAM, "--gtest_filter=NetSocketTest.Broadcasts*"],
                           env=env, capture_output=True, timeout=300)
        out = r.stdout.decode(errors="replace")
        self.assertEqual(r.returncode, 0, out + r.stderr.decode(errors="replace")[-2000:])
        self.assertIn("[  PASSED  ] 1 test", out)
        self.assertNotIn("SKIPPED", out)


if __name__ == "__main__":
    unittest.main()
