#!/usr/bin/env python3
"""Writes the pictures of the reference rooms (maps/jx_refroom.txt and the
shader script basej3/scripts/jxw.shader) as uncompressed TGA files (type 2,
32 bits, rows bottom first).

Most are one flat colour, so that what the renderer draws with them can be
checked to the byte:

  textures/jxw/lmfloor.tga     255 128   0   lightmapped floor of room a
  textures/jxw/white.tga       255 255 255   floor of room b, the patches
  textures/jxw/wall.tga        128 128 128
  textures/jxw/caster.tga      200 200 200   the pillar of room b
  textures/jxw/dark.tga          0   0  96   ceiling of room e
  textures/jxw/marker.tga      255   0   0   the marker of room d
  textures/jxw/markerback.tga    0 255   0   its side that faces the mirror
  textures/jxw/door.tga        160 120  60
  textures/jxw/clouds.tga      64 x 64 soft white blobs, alpha = brightness
  env/jxsky_<side>.tga         the sky box: one colour per side
                               (rt red, bk green, lf blue, ft yellow,
                               up cyan, dn magenta)

Usage: worldpics.py OUTDIR   (writes the files below OUTDIR)
"""
import math
import os
import struct
import sys

FLAT = {
    'textures/jxw/lmfloor.tga': (255, 128, 0),
    'textures/jxw/white.tga': (255, 255, 255),
    'textures/jxw/wall.tga': (128, 128, 128),
    'textures/jxw/caster.tga': (200, 200, 200),
    'textures/jxw/dark.tga': (0, 0, 96),
    'textures/jxw/marker.tga': (255, 0, 0),
    'textures/jxw/markerback.tga': (0, 255, 0),
    'textures/jxw/door.tga': (160, 120, 60),
}
SKY = {'rt': (255, 0, 0), 'bk': (0, 255, 0), 'lf': (0, 0, 255),
       'ft': (255, 255, 0), 'up': (0, 255, 255), 'dn': (255, 0, 255)}


def write_tga(path, width, height, texel):
    """texel(x, y) -> (r, g, b, a), y = 0 the top row."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = texel(x, y)
            body += bytes((b, g, r, a))
    with open(path, 'wb') as f:
        f.write(header + bytes(body))


def clouds(x, y):
    v = 0.0
    for cx, cy, r in ((16, 20, 14), (44, 12, 10), (40, 44, 16), (10, 52, 9)):
        d = math.hypot(x - cx, y - cy) / r
        v = max(v, 1.0 - d * d) if d < 1 else v
    c = int(255 * v)
    return (c, c, c, c)


def main():
    out = sys.argv[1]
    for name, colour in FLAT.items():
        write_tga(os.path.join(out, name), 8, 8, lambda x, y, c=colour: c + (255,))
    for side, colour in SKY.items():
        write_tga(os.path.join(out, 'env/jxsky_%s.tga' % side), 16, 16, lambda x, y, c=colour: c + (255,))
    write_tga(os.path.join(out, 'textures/jxw/clouds.tga'), 64, 64, clouds)


if __name__ == '__main__':
    main()
