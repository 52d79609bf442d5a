#!/usr/bin/env python3
"""Writes a ZIP archive shaped like the converter archive the program embeds:
about 3,600 entries in nested folders, 92 MB unpacked and 48 MB packed, with
hundreds of stored entries and one stored entry of about 40 MB. The same seed
gives the same archive.

usage: make_unzip_archive.py [--seed N] OUTPUT.zip
"""
import argparse
import random
import zipfile

ENTRIES = 3600
STORED_SMALL = 300
BIG_STORED = 40 << 20
DEFLATED_TOTAL = 48 << 20
STORED_SMALL_TOTAL = 4 << 20


def text_like(rng, size, words):
    """Bytes that pack to about a twelfth of their size."""
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 12)))
        out += line + b"\n"
        if rng.random() < 0.7:
            out += out[-rng.randint(1, min(len(out), 4000)):]
    return bytes(out[:size])


def sizes(rng, count, total):
    weights = [rng.lognormvariate(0, 1.6) for _ in range(count)]
    scale = total / sum(weights)
    return [max(1, int(w * scale)) for w in weights]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("output")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    folders = [""]
    for _ in range(300):
        parent = rng.choice(folders)
        folders.append(parent + "d%03d/" % len(folders))
    deflated = sizes(rng, ENTRIES - STORED_SMALL - 1, DEFLATED_TOTAL)
    stored = sizes(rng, STORED_SMALL, STORED_SMALL_TOTAL)
    plan = [("deflated", n) for n in deflated] + [("stored", n) for n in stored]
    rng.shuffle(plan)
    plan.insert(len(plan) // 2, ("big", BIG_STORED))
    when = (2021, 8, 31, 12, 0, 0)
    with zipfile.ZipFile(args.output, "w") as z:
        for i, (kind, size) in enumerate(plan):
            folder = rng.choice(folders)
            if kind == "deflated":
                name = "%sm%04d.py" % (folder, i)
                data = text_like(rng, size, words)
                method = zipfile.ZIP_DEFLATED
            else:
                name = "%sb%04d.%s" % (folder, i, "dll" if kind == "big" else "png")
                data = rng.randbytes(size)
                method = zipfile.ZIP_STORED
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = method
            info.external_attr = (0o100755 if i % 50 == 0 else 0o100644) << 16
            z.writestr(info, data)


if __name__ == "__main__":
    main()
