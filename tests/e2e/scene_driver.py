"""Runs the scene driver (build/tests/scenedriver.exe) under Wine: the real
renderer on the real GL window side, fed from a scene script instead of a
client game module.

    d = SceneDir("pic")
    d.shader("flat", "{ { map $white\n rgbGen vertex } }")
    r = d.run(FIXED, "start", "shader f flat", "begin", "end", "quit")
    shot = d.screenshot("screenshots/x.tga")
    assert shot.pixel(5, 5) == (0, 0, 255)

The directory holds a copy of the sample data (its GLSL programs among
them); scripts, shader scripts and the screenshots the renderer writes live
in it.  The driver's output is every print of the run with each script
line echoed as "> line" before what it printed.
"""

import os
import shutil
import subprocess

import harness

DRIVER = os.path.join(harness.BUILD, "tests", "scenedriver.exe")

# The fixed-function path, windowed 640 x 480, no hardware gamma: pixels
# are exact there.
FIXED = (
    "set r_fullscreen 0",
    "set r_mode 3",
    "set r_ignorehwgamma 1",
    "set r_ext_shading_language_100 0",
)
# The same with the GPU programs.
GLSL = (
    "set r_fullscreen 0",
    "set r_mode 3",
    "set r_ignorehwgamma 1",
)


class Picture:
    """An uncompressed 24-bit TGA as the renderer writes it (rows bottom
    first); pixel() takes coordinates from the top left and gives RGB."""

    def __init__(self, data):
        assert len(data) >= 18 and data[2] == 2 and data[16] == 24, "not a 24-bit TGA"
        self.data = data
        self.width = data[12] | data[13] << 8
        self.height = data[14] | data[15] << 8
        assert len(data) == 18 + self.width * self.height * 3, "TGA size"

    def pixel(self, x, y):
        at = 18 + ((self.height - 1 - y) * self.width + x) * 3
        b, g, r = self.data[at:at + 3]
        return (r, g, b)

    def region(self, x0, y0, x1, y1):
        """The set of colours in the rectangle [x0, x1) x [y0, y1)."""
        return {self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)}


class DriverResult:
    def __init__(self, returncode, output):
        self.returncode = returncode
        self.output = output

    def after(self, line):
        """What the script line (its first occurrence) printed."""
        marker = "> %s\n" % line
        at = self.output.find(marker)
        assert at >= 0, "line %r not run:\n%s" % (line, self.output[-3000:])
        rest = self.output[at + len(marker):]
        end = rest.find("\n> ")
        return rest if end < 0 else rest[:end + 1]


class SceneDir:
    def __init__(self, name):
        self.dir = harness.EngineDir("scene-" + name)
        self.path = self.dir.path

    def file(self, relpath):
        return self.dir.file(relpath)

    def write(self, relpath, data):
        self.dir.write(relpath, data)

    def shader(self, name, body):
        """Appends one shader to the test's shader script."""
        p = self.file("basej3/scripts/frametest.shader")
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "a") as f:
            f.write("%s\n%s\n" % (name, body))

    def run(self, *lines, timeout=60):
        script = self.file("script-%d.txt" % len(os.listdir(self.path)))
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        command = ["sh", harness.WINE_RUN, DRIVER, "Z:" + self.path.replace("/", "\\"), script]
        try:
            proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise AssertionError("scene driver timed out:\n%s" %
                                 (e.stdout or b"").decode("latin-1")[-3000:])
        return DriverResult(proc.returncode, proc.stdout.decode("latin-1").replace("\r\n", "\n"))

    def screenshot(self, relpath):
        with open(self.file("basej3/" + relpath), "rb") as f:
            return Picture(f.read())

    def exists(self, relpath):
        return os.path.exists(self.file("basej3/" + relpath))

    def remove_screenshots(self):
        shutil.rmtree(self.file("basej3/screenshots"), ignore_errors=True)

