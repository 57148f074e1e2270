"""Socket behaviour that needs a network of its own: runs socket tests of
the Windows socket test program on a bare machine's network (scripts/
netns-run: a private network namespace with only the loopback interface,
no broadcast route, and no host names in /etc/hosts), so that no test
datagram ever reaches a real network and nothing leans on this machine's
host names."""
import os
import shutil
import subprocess
import unittest

BUILD = os.environ.get("JEXAL_BUILD", os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCE = os.environ.get("JEXAL_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM = os.path.join(BUILD, "tests", "test_win32.exe")
TESTS = ("NetSocketTest.BroadcastsWithoutSupportAreSilent", "NetResolve.LocalhostNeedsNoLookup")


class PrivateNetwork(unittest.TestCase):
    def test_broadcasts_are_silent_and_localhost_resolves_without_a_hosts_file(self):
        # Missing pieces fail the test: a skip would pass unseen.
        self.assertTrue(os.path.exists(PROGRAM), "not built: " + PROGRAM)
        for tool in ("unshare", "ip", "mount", "flock"):
            self.assertIsNotNone(shutil.which(tool), "missing tool: " + tool)
        probe = subprocess.run(["unshare", "-n", "-m", "sh", "-c", "ip link set lo up"], capture_output=True,
                               timeout=30)
        self.assertEqual(probe.returncode, 0,
                         "private namespaces are not available (run as root): " + probe.stderr.decode(errors="replace"))
        # netns-run gives the namespace a wine server of its own: one outside
        # it would create the test's sockets on the host network.
        netns_run = os.path.join(SOURCE, "scripts", "netns-run")
        wine_run = os.path.join(SOURCE, "scripts", "wine-run")
        env = dict(os.environ, JEXAL_NETNS="1")
        r = subprocess.run(["sh", netns_run, wine_run, PROGRAM, "--gtest_filter=" + ":".join(TESTS)],
                           env=env, capture_output=True, timeout=300)
        out = r.stdout.decode(errors="replace")
        self.assertEqual(r.returncode, 0, out + r.stderr.decode(errors="replace")[-2000:])
        self.assertIn("[  PASSED  ] %d tests" % len(TESTS), out)
        for name in TESTS:
            self.assertIn("[       OK ] " + name, out)
        self.assertNotIn("SKIPPED", out)


if __name__ == "__main__":
    unittest.main()
