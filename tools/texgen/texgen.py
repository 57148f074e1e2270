#!/usr/bin/env python3
"""Writes the pictures the sample shader scripts name, as uncompressed TGA
files (type 2, 32 bits, rows bottom first).

Every picture is computed from its own small formula and a seeded
generator, so the same bytes come out of every run:

  lights/squarelight1a.tga   64 x 4   Z falloff: flat across the middle,
                                      falling to 0 at both ends
  lights/round.tga           64 x 64  XY falloff: bright centre, dark rim
  lights/square.tga          64 x 64  XY falloff with a square footprint
  textures/jx/<name>.tga     64 x 64  diffuse pictures of the sample map
  textures/jx/wall_n.tga     64 x 64  normal map of the wall's bricks
  textures/jx/wall_s.tga     64 x 64  specular map of the wall
  effects/flare.tga          32 x 32  a soft round glow
  effects/ripple_n.tga       64 x 64  normal map of rings, for heat haze

Usage: texgen.py OUTDIR   (writes the files below OUTDIR)
"""
import math
import os
import struct
import sys


class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xffffffff

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0xffffffff
        return (self.state >> 16) & 0x7fff

    def unit(self):
        return self.next() / 32767.0


def clamp8(v):
    return max(0, min(255, int(v)))


def write_tga(path, width, height, texel):
    """texel(x, y) -> (r, g, b, a), y = 0 the top row."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    rows = []
    for y in range(height - 1, -1, -1):     # bottom row first
        row = bytearray()
        for x in range(width):
            r, g, b, a = texel(x, y)
            row += bytes((clamp8(b), clamp8(g), clamp8(r), clamp8(a)))
        rows.append(bytes(row))
    with open(path, 'wb') as f:
        f.write(header + b''.join(rows))


def pack_normal(n):
    length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) or 1.0
    return tuple(int(c / length * 127 + 128) for c in n)


def square_falloff(x, w):
    u = (x + 0.5) / w * 2.0 - 1.0
    edge = max(0.0, abs(u) - 0.6) / 0.4
    return 255 * (1.0 - edge * edge)


def radial(x, y, size, power):
    dx = (x + 0.5) / size * 2.0 - 1.0
    dy = (y + 0.5) / size * 2.0 - 1.0
    d = min(1.0, math.sqrt(dx * dx + dy * dy))
    return 255 * (1.0 - d) ** power


def brick_height(x, y):
    """1 on a brick, 0 in the mortar (bricks 32 x 16, rows offset by half)."""
    row = y // 16
    bx = (x + (16 if row % 2 else 0)) % 32
    by = y % 16
    return 0.0 if bx < 2 or by < 2 else 1.0


def noisy(seed, size, base, spread):
    rng = Lcg(seed)
    values = [[rng.unit() for _ in range(size)] for _ in range(size)]

    def texel(x, y):
        v = values[y][x] * 0.6 + values[y][(x + 1) % size] * 0.2 + values[(y + 1) % size][x] * 0.2
        return tuple(c + (v - 0.5) * spread for c in base) + (255,)
    return texel


def main():
    out = sys.argv[1]
    write_tga(os.path.join(out, 'lights/squarelight1a.tga'), 64, 4,
              lambda x, y: (square_falloff(x, 64),) * 3 + (255,))
    write_tga(os.path.join(out, 'lights/round.tga'), 64, 64,
              lambda x, y: (radial(x, y, 64, 2.0),) * 3 + (255,))
    write_tga(os.path.join(out, 'lights/square.tga'), 64, 64,
              lambda x, y: (square_falloff(x, 64) * square_falloff(y, 64) / 255.0,) * 3 + (255,))

    bricks = noisy(11, 64, (150, 80, 60), 60)
    write_tga(os.path.join(out, 'textures/jx/wall.tga'), 64, 64,
              lambda x, y: bricks(x, y) if brick_height(x, y) else (120, 120, 110, 255))

    def wall_normal(x, y):
        dx = brick_height((x + 1) % 64, y) - brick_height((x - 1) % 64, y)
        dy = brick_height(x, (y + 1) % 64) - brick_height(x, (y - 1) % 64)
        return pack_normal((-dx * 0.7, dy * 0.7, 1.0)) + (255,)
    write_tga(os.path.join(out, 'textures/jx/wall_n.tga'), 64, 64, wall_normal)
    write_tga(os.path.join(out, 'textures/jx/wall_s.tga'), 64, 64,
              lambda x, y: (90 * brick_height(x, y) + 20,) * 3 + (255,))

    write_tga(os.path.join(out, 'textures/jx/floor.tga'), 64, 64, noisy(12, 64, (110, 105, 95), 50))
    write_tga(os.path.join(out, 'textures/jx/water.tga'), 64, 64, noisy(13, 64, (40, 90, 150), 70))
    write_tga(os.path.join(out, 'textures/jx/door.tga'), 64, 64, noisy(14, 64, (120, 90, 50), 40))
    write_tga(os.path.join(out, 'textures/jx/curve.tga'), 64, 64, noisy(15, 64, (130, 130, 140), 40))
    write_tga(os.path.join(out, 'textures/jx/ice.tga'), 64, 64, noisy(16, 64, (190, 220, 240), 30))
    write_tga(os.path.join(out, 'effects/flare.tga'), 32, 32,
              lambda x, y: (radial(x, y, 32, 3.0),) * 3 + (255,))

    def ripple(x, y):
        dx, dy = x - 31.5, y - 31.5
        d = math.sqrt(dx * dx + dy * dy) or 1.0
        slope = math.cos(d * 0.6) * 0.5
        return pack_normal((dx / d * slope, -dy / d * slope, 1.0)) + (255,)
    write_tga(os.path.join(out, 'effects/ripple_n.tga'), 64, 64, ripple)


if __name__ == '__main__':
    main()
