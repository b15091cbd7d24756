#!/usr/bin/env python3
"""Draws the editor's pictures as PNG files into this folder (run it after changing a shape)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4


def write_png(path, width, height, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(width, height, shade):
    """shade(u, v) gives (r, g, b, a) in 0..1 for a point in unit coordinates."""
    pixels = []
    n = SUPERSAMPLE
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    u = (x + (sx + 0.5) / n) / width
                    v = (y + (sy + 0.5) / n) / height
                    r, g, b, a = shade(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / (n * n)
            if a > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            pixels += [round(c * 255) for c in rgb] + [round(a * 255)]
    return pixels


def rounded_box(u, v, radius):
    dx = max(abs(u - 0.5) - (0.5 - radius), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - radius), 0.0)
    return math.hypot(dx, dy) <= radius


def on_cross(u, v, half_width):
    if not (0.28 <= u <= 0.72 and 0.28 <= v <= 0.72):
        return False
    return abs(u - v) <= half_width or abs(u + v - 1.0) <= half_width


def quit_shader(field, cross):
    def shade(u, v):
        if not rounded_box(u, v, 0.22):
            return (0, 0, 0, 0)
        if on_cross(u, v, 0.075):
            return cross + (1.0,)
        return field + (1.0,)
    return shade


def logo_shader(u, v):
    d = math.hypot(u - 0.5, v - 0.5)
    orange = (0.745, 0.588, 0.118)
    if 0.38 <= d <= 0.48:
        return orange + (1.0,)
    # A "T" inside the ring.
    if 0.30 <= u <= 0.70 and 0.30 <= v <= 0.40:
        return orange + (1.0,)
    if 0.45 <= u <= 0.55 and 0.30 <= v <= 0.72:
        return orange + (1.0,)
    return (0, 0, 0, 0)


def main():
    normal = quit_shader((0.22, 0.22, 0.25), (0.784, 0.784, 0.784))
    pressed = quit_shader((0.40, 0.40, 0.45), (1.0, 1.0, 1.0))
    for suffix, size in (("", 24), ("_1.5x", 36), ("_2x", 48)):
        write_png(os.path.join(HERE, "quit%s.png" % suffix), size, size, render(size, size, normal))
        write_png(os.path.join(HERE, "quit_pressed%s.png" % suffix), size, size, render(size, size, pressed))
    write_png(os.path.join(HERE, "LOGO.CV.41x41.orange.png"), 41, 41, render(41, 41, logo_shader))


if __name__ == "__main__":
    main()
