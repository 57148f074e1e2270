"""scripts/build-deps.sh takes the deb-src entries it needs from the
machine's own apt sources (its mirror, its release, its keys), in both
source-file formats, and names no mirror of its own."""
import os
import subprocess
import tempfile
import unittest

from harness import SOURCE

SCRIPT = os.path.join(SOURCE, "scripts", "build-deps.sh")

DEB822 = """\
# the machine's archive, on some mirror
Types: deb
URIs: http://mirror.example.invalid/debian
Suites: testrel testrel-updates testrel-backports
Components: main contrib
Signed-By: /usr/share/keyrings/example-archive.gpg

Types: deb
URIs: http://mirror.example.invalid/debian-security
Suites: testrel-security
Components: main

Types: deb
URIs: http://switched-off.example.invalid/debian
Suites: testrel
Components: main
Enabled: no

Types: deb
URIs: https://vendor.example.invalid/apt
Suites: nodistro
Components: main
"""

ONE_LINE = """\
# deb http://commented.example.invalid/debian testrel main
deb [arch=amd64 signed-by=/etc/apt/keyrings/other.gpg] http://ftp.example.invalid/debian testrel main non-free
deb http://ftp.example.invalid/debian testrel-updates contrib
deb http://plain.example.invalid/debian testrel-updates main
deb-src http://ftp.example.invalid/debian testrel main
"""


class SourceEntries(unittest.TestCase):
    def entries(self, files):
        with tempfile.TemporaryDirectory() as etc:
            os.makedirs(os.path.join(etc, "sources.list.d"))
            for name, text in files.items():
                with open(os.path.join(etc, name), "w") as f:
                    f.write(text)
            env = dict(os.environ, JEXAL_APT_ETC=etc, JEXAL_RELEASE="testrel")
            r = subprocess.run(["sh", SCRIPT, "--source-entries"], env=env, capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
            return r.stdout.decode()

    def test_entries_come_from_the_machines_own_sources(self):
        out = self.entries({"sources.list.d/debian.sources": DEB822, "sources.list": ONE_LINE,
                            "sources.list.d/old.sources.disabled": DEB822.replace("mirror.", "stale.")})
        stanzas = [s for s in out.strip().split("\n\n") if s]
        self.assertEqual(stanzas, [
            "Types: deb-src\nURIs: http://mirror.example.invalid/debian\nSuites: testrel testrel-updates\n"
            "Components: main\nSigned-By: /usr/share/keyrings/example-archive.gpg",
            "Types: deb-src\nURIs: http://ftp.example.invalid/debian\nSuites: testrel\nComponents: main\n"
            "Signed-By: /etc/apt/keyrings/other.gpg",
            "Types: deb-src\nURIs: http://plain.example.invalid/debian\nSuites: testrel-updates\nComponents: main",
        ], out)
        self.assertNotIn("deb.debian.org", out)

    def test_no_entry_of_the_release_gives_nothing(self):
        self.assertEqual(self.entries({"sources.list": "deb http://m.example.invalid/debian otherrel main\n"}).strip(),
                         "")


if __name__ == "__main__":
    unittest.main()
