#!/usr/bin/env python3
"""Writes the carried effect list and the six algorithm images into resources/algorithms/.

The editor carries one signal-processor program ("algorithm") per effect version, as a raw-data
resource holding a single line of upper-case hexadecimal text (two digits per byte, high digit
first, no separators, no line end). The editor itself reads only the header of an image; the
rest is handed to the pedal unchanged on upload. This script builds images with the header the
editor and the pedal rely on and a stand-in program:

  bytes 0-2    the image's total length in bytes, 24-bit big-endian (00 11 00 = 4352)
  bytes 3-44   the parameter address table: 21 big-endian 16-bit signal-processor addresses,
               one per table word, taken from ADDRESS_TABLES below
  bytes 45-123 stand-in program bytes
  byte 124     the version written so that its two hex digits read as the decimal version
               (0x13 for version 13); byte 125 is 0x00
  then         stand-in program bytes up to the last TAIL_BYTES bytes, which are zero, as in
               every image the pedal accepts

The stand-in program bytes come from a 32-bit xorshift generator seeded with the version, so
every run writes the same files byte for byte; the script uses nothing outside Python's
standard library.

It also writes OCTAVE, the effect list: one effect name per line, each ended by CR LF. The
list names only the newest algorithm; the older images are carried but not listed.

Usage:
  tools/make_algorithm_images.py           write the files
  tools/make_algorithm_images.py --check   only compare; exit 1 when a file differs or is missing
"""

import argparse
import pathlib
import sys

OUTPUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "resources" / "algorithms"

# Image length in bytes per algorithm version.
IMAGE_LENGTHS = {8: 4640, 9: 4672, 10: 4544, 11: 4544, 12: 4512, 13: 4352}

# Parameter address table per version: table words 0 to 20. Words 9 to 11 are carried by the
# program but used by no editor parameter; a word of 0x0000 means the parameter does not exist
# in that version.
ADDRESS_TABLES = {
    8: [0x000B, 0x00E8, 0x0077, 0x0073, 0x0003, 0x00CC, 0x00DE, 0x00A0, 0x00E9,
        0x004C, 0x005B, 0x0051,
        0x000A, 0x006E, 0x00E7, 0x001B, 0x000C, 0x0000, 0x0000, 0x0000, 0x0000],
    9: [0x000B, 0x00E8, 0x0077, 0x0073, 0x0003, 0x00CC, 0x00DE, 0x00A0, 0x00E9,
        0x004C, 0x005B, 0x0051,
        0x000A, 0x006E, 0x00E7, 0x001B, 0x000C, 0x0000, 0x0000, 0x0000, 0x0000],
    10: [0x000B, 0x00E7, 0x0078, 0x0076, 0x0003, 0x00CB, 0x00DD, 0x00A1, 0x00E8,
         0x0051, 0x0060, 0x0056,
         0x000A, 0x0073, 0x00E6, 0x001B, 0x000C, 0x0000, 0x0000, 0x0000, 0x0000],
    11: [0x000B, 0x00E7, 0x0078, 0x0076, 0x0003, 0x00CB, 0x00DD, 0x00A1, 0x00E8,
         0x0051, 0x0060, 0x0056,
         0x000A, 0x0073, 0x00E6, 0x001B, 0x000C, 0x0025, 0x0006, 0x0000, 0x0000],
    12: [0x0025, 0x00ED, 0x00A5, 0x007B, 0x0002, 0x00CF, 0x00E3, 0x00A6, 0x00EE,
         0x0052, 0x0066, 0x005C,
         0x000A, 0x0078, 0x00EC, 0x001B, 0x000C, 0x0006, 0x0000, 0x0000, 0x0000],
    13: [0x0027, 0x0007, 0x007D, 0x0080, 0x0002, 0x00AF, 0x00BD, 0x007E, 0x00C9,
         0x002D, 0x0041, 0x0037,
         0x000B, 0x0052, 0x00C6, 0x001D, 0x000E, 0x0006, 0xFF00, 0x00BC, 0x0003],
}

VERSION_OFFSET = 124
TAIL_BYTES = 96
EFFECT_LIST = ["Brumo MK3 0013"]


def xorshift32(seed):
    """Endless stream of bytes from a 32-bit xorshift generator (never seeded with 0)."""
    state = (seed * 0x9E3779B1 + 0x6D2B79F5) & 0xFFFFFFFF or 1
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state & 0xFF


def bcd_looking(version):
    """The version's decimal digits read as hex digits: 13 -> 0x13."""
    return int(str(version), 16)


def build_image(version):
    length = IMAGE_LENGTHS[version]
    table = ADDRESS_TABLES[version]
    assert len(table) == 21

    program = xorshift32(version)
    image = bytearray(next(program) for _ in range(length))
    image[0:3] = length.to_bytes(3, "big")
    for k, address in enumerate(table):
        image[3 + 2 * k:5 + 2 * k] = address.to_bytes(2, "big")
    image[VERSION_OFFSET] = bcd_looking(version)
    image[VERSION_OFFSET + 1] = 0x00
    image[length - TAIL_BYTES:] = bytes(TAIL_BYTES)
    return bytes(image)


def carried_files():
    files = {}
    for version in sorted(IMAGE_LENGTHS):
        name = "BRUMO_MK3_%04d.hex" % version
        files[name] = build_image(version).hex().upper().encode("ascii")
    files["OCTAVE"] = "".join(line + "\r\n" for line in EFFECT_LIST).encode("ascii")
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the files on disk instead of writing them")
    args = parser.parse_args()

    differing = []
    for name, content in carried_files().items():
        path = OUTPUT_DIR / name
        if args.check:
            if not path.is_file() or path.read_bytes() != content:
                differing.append(name)
        else:
            OUTPUT_DIR.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            print("wrote %s (%d bytes)" % (path, len(content)))

    if differing:
        print("out of date: " + ", ".join(differing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
