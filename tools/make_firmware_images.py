#!/usr/bin/env python3
"""Writes the eight carried firmware images FIRMWARE_5 to FIRMWARE_12 into resources/firmware/.

Each image is a raw flash image for the pedal's microcontroller, written by the editor from
address 0x08000000 through the microcontroller's serial bootloader. The editor treats the
bytes as opaque; only the name, the size and the version matter to it. The simulated pedal,
however, starts an image only when its vector table looks valid, so every image begins with
one:

  bytes 0-3    initial stack pointer 0x20005000 (the top of the 20 KB of RAM), little-endian
  bytes 4-7    reset address: 0x08000000 + RESET_OFFSET[version], lowest bit set (Thumb code)
  bytes 8-63   the other 14 system exception vectors: every one the address of a common
               handler just behind the table, lowest bit set; the four reserved words are 0
  then         stand-in program bytes from a 32-bit xorshift generator seeded with the version

FIRMWARE_12 has one more rule: the bootloader client sends its first 256 bytes with the
length byte 0xFF and the data checksum 0x29 (the exclusive-or of 0xFF and the 256 bytes), so
byte 255 is chosen to balance the exclusive-or of bytes 0-254 to 0xD6.

Sizes are those of the firmware releases. The script uses only Python's standard library and
writes the same files byte for byte on every run.

Usage:
  tools/make_firmware_images.py           write the files
  tools/make_firmware_images.py --check   only compare; exit 1 when a file differs or is missing
"""

import argparse
import functools
import operator
import pathlib
import struct
import sys

OUTPUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "resources" / "firmware"

IMAGE_SIZES = {5: 53840, 6: 53640, 7: 53700, 8: 50720, 9: 51152, 10: 51472, 11: 52376,
               12: 53136}
FLASH_START = 0x08000000
STACK_TOP = 0x20005000
VECTOR_WORDS = 16
HANDLER_OFFSET = 4 * VECTOR_WORDS  # the common exception handler, just behind the table
RESERVED_VECTORS = (7, 8, 9, 10)
# Where each release's reset code starts.
RESET_OFFSET = {5: 0x0F0, 6: 0x0F0, 7: 0x100, 8: 0x0E8, 9: 0x0E8, 10: 0x110, 11: 0x110,
                12: 0x120}
# FIRMWARE_12's first chunk checksum: 0xFF (length byte) ^ xor(bytes 0-255).
FIRST_CHUNK_CHECKSUM = {12: 0x29}


def xorshift32(seed):
    """Endless stream of bytes from a 32-bit xorshift generator (never seeded with 0)."""
    state = (seed * 0x9E3779B1 + 0x1B873593) & 0xFFFFFFFF or 1
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state & 0xFF


def build_image(version):
    size = IMAGE_SIZES[version]
    program = xorshift32(version)
    image = bytearray(next(program) for _ in range(size))
    vectors = [0] * VECTOR_WORDS
    vectors[0] = STACK_TOP
    vectors[1] = (FLASH_START + RESET_OFFSET[version]) | 1
    for k in range(2, VECTOR_WORDS):
        if k not in RESERVED_VECTORS:
            vectors[k] = (FLASH_START + HANDLER_OFFSET) | 1
    image[0:4 * VECTOR_WORDS] = struct.pack("<%dI" % VECTOR_WORDS, *vectors)
    if version in FIRST_CHUNK_CHECKSUM:
        wanted = FIRST_CHUNK_CHECKSUM[version] ^ 0xFF
        image[255] = functools.reduce(operator.xor, image[0:255], 0) ^ wanted
        assert functools.reduce(operator.xor, image[0:256], 0xFF) == FIRST_CHUNK_CHECKSUM[version]
    assert len(image) == size
    return bytes(image)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the files on disk instead of writing them")
    args = parser.parse_args()

    differing = []
    for version in sorted(IMAGE_SIZES):
        name = "FIRMWARE_%d" % version
        content = build_image(version)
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
