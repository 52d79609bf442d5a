"""Runs calibre's LZX code over a folder of samples for lit_lzx_calibre_tests.

calibre-debug -e calibre_lzx.py decode DIR
    for every NAME.lzx (with NAME.frames: frame offsets, one a line, and
    NAME.size: the output size) decodes window by window as calibre's LIT
    reader does, restarting at every fourth frame offset; writes NAME.out.
calibre-debug -e calibre_lzx.py compress DIR
    for every NAME.in writes calibre's stream to NAME.cal and the compressed
    offset at which each frame ends, one a line, to NAME.calframes.
"""
import glob
import os
import sys

from calibre_extensions import lzx

WINDOW = 1 << 17


def decode(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.lzx"))):
        base = path[:-4]
        data = open(path, "rb").read()
        frames = [int(x) for x in open(base + ".frames").read().split()]
        size = int(open(base + ".size").read())
        starts = frames[::4]
        lzx.init(17)
        out = []
        for k, start in enumerate(starts):
            end = starts[k + 1] if k + 1 < len(starts) else len(data)
            lzx.reset()
            try:
                out.append(lzx.decompress(data[start:end], min(WINDOW, size - k * WINDOW)))
            except lzx.LZXError as e:
                sys.stderr.write("%s: window %d: %s\n" % (base, k, e))
                break
        with open(base + ".out", "wb") as f:
            f.write(b"".join(out))


def compress(folder):
    for path in sorted(glob.glob(os.path.join(folder, "*.in"))):
        base = path[:-3]
        stream, table = lzx.Compressor(17).compress(open(path, "rb").read(), flush=True)
        with open(base + ".cal", "wb") as f:
            f.write(stream)
        with open(base + ".calframes", "w") as f:
            f.write("".join("%d\n" % comp for _, comp in table))


{"decode": decode, "compress": compress}[sys.argv[1]](sys.argv[2])
