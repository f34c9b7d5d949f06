#!/usr/bin/env python3
"""Renders resources/icons/tarvik.svg into the PNGs and the Windows .ico that are checked in.

    scripts/make-icons.py            rewrite resources/icons/*.png and tarvik.ico
    scripts/make-icons.py --check    fail if the checked-in files differ from a fresh rendering

The renderings are checked in so that a Windows machine builds without SVG tools; rsvg-convert
(librsvg2-bin) draws them here.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ICONS = ROOT / "resources" / "icons"
SVG = ICONS / "tarvik.svg"
# The hicolor sizes a desktop looks for, and the ones Windows picks from an .ico.
PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 64, 256)


def render(size: int) -> bytes:
    return subprocess.run(
        ["rsvg-convert", "-w", str(size), "-h", str(size), str(SVG)],
        check=True, stdout=subprocess.PIPE).stdout


def ico(pngs: dict) -> bytes:
    # An .ico holding PNG images (Windows Vista and later read them): a header, one
    # directory entry per image, then the images. 256 is written as 0.
    head = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(head) + 16 * len(pngs)
    entries, data = b"", b""
    for size, png in sorted(pngs.items()):
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        data += png
    return head + entries + data


def wanted() -> dict:
    pngs = {size: render(size) for size in PNG_SIZES}
    files = {f"tarvik-{size}.png": png for size, png in pngs.items()}
    files["tarvik.ico"] = ico({size: pngs[size] for size in ICO_SIZES})
    return files


def main() -> int:
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] not in ([], ["--check"]):
        print(__doc__, file=sys.stderr)
        return 2
    stale = []
    for name, data in wanted().items():
        path = ICONS / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("make-icons: not rendered from tarvik.svg: " + ", ".join(stale)
              + " (run scripts/make-icons.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
