#!/usr/bin/env python3
"""Draws the application's icon set into shell/icons: a teal rounded square with a light trellis."""
import struct
import sys
import zlib
from pathlib import Path


def pixel(x, y, size):
    # Coordinates in the unit square; every pixel is opaque.
    u, v = (x + 0.5) / size, (y + 0.5) / size
    r = 0.18
    cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    inside = (u - cx) ** 2 + (v - cy) ** 2 <= r * r
    if not inside:
        return (255, 255, 255, 255)
    lattice = 0.09
    on_bar = any(abs(((u + s * v) * 3.0) % 1.0 - 0.5) < lattice for s in (1, -1))
    if on_bar and 0.14 < u < 0.86 and 0.14 < v < 0.86:
        return (226, 244, 238, 255)
    shade = int(40 * v)
    return (18, 120 - shade, 112 - shade, 255)


def png(size):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, blobs = b"", b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return header + directory + blobs


def main(out):
    out.mkdir(parents=True, exist_ok=True)
    p32, p128, p256 = png(32), png(128), png(256)
    (out / "32x32.png").write_bytes(p32)
    (out / "128x128.png").write_bytes(p128)
    (out / "128x128@2x.png").write_bytes(p256)
    (out / "icon.icns").write_bytes(icns([(b"ic07", p128), (b"ic08", p256)]))
    (out / "icon.ico").write_bytes(ico([(32, p32), (128, p128), (256, p256)]))


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "shell" / "icons")
