"""scripts/wine-env.sh: the runs of one Wine prefix share one virtual display.
Wine's desktop process lives on the display of the program that started it;
a program of the prefix on another display gets that display's window ids
and ends at its first X request naming one (BadWindow, exit status 1)."""
import os
import subprocess
import unittest

from harness import SOURCE

# A run (DISPLAY unset) and, while it goes on, a second run of the same
# prefix that starts and stops inside it; each prints the display it uses.
SCRIPT = r'''
set -e
cd "$JEXAL_SOURCE"
unset DISPLAY JEXAL_DESKTOP_HELD JEXAL_AUDIO_DIR
. scripts/wine-env.sh
wine_env_start
trap wine_env_stop EXIT
echo "outer $DISPLAY"
sh -c 'unset DISPLAY JEXAL_DESKTOP_HELD JEXAL_AUDIO_DIR; . scripts/wine-env.sh; wine_env_start; echo "inner $DISPLAY"; wine_env_stop'
[ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && echo "kept yes"
'''


class WineEnv(unittest.TestCase):
    def test_a_second_run_of_the_prefix_takes_the_display_of_the_first(self):
        env = dict(os.environ, JEXAL_SOURCE=SOURCE)
        r = subprocess.run(["sh", "-c", SCRIPT], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=300)
        out = r.stdout.decode("latin-1")
        self.assertEqual(r.returncode, 0, out + r.stderr.decode("latin-1"))
        lines = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
        self.assertTrue(lines.get("outer", "").startswith(":"), out)
        self.assertEqual(lines.get("inner"), lines["outer"], out)
        self.assertEqual(lines.get("kept"), "yes", out)


if __name__ == "__main__":
    unittest.main()
