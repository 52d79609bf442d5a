#!/usr/bin/env python3
"""Side by side: one page of a book as a reader sees it from our LIT file and
from calibre's.

  render_check.py [--ours PATH] [--out DIR] [--width W] [--height H] BOOK[:PAGE]...

For each EPUB both converters write a LIT file; calibre turns each back into
EPUB (`ebook-convert X.lit X.epub`), and headless Chromium renders the same
page of the two round-trips to PNG. The two pictures, ours on the left,
calibre's on the right, go into DIR/BOOK.png for a person to compare. PAGE is
the position of the page in the round-trip's reading order (0 is the first);
without it the page with the most words is taken, on each side alone.

Needs Chromium (`chromium`) and, to join the pictures, Pillow (`python3-pil`)
or ImageMagick's `convert`.
"""

import argparse
import os
import posixpath
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

import fidelity

CHROMIUM_FLAGS = ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--hide-scrollbars")


def round_trip(epub, lit, folder, ours):
    """Writes `lit` with our converter (ours set) or calibre's, and unpacks
    calibre's EPUB of it into `folder`; returns the reading order's files."""
    if ours:
        subprocess.run([ours, "--engine", "native", epub, lit], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        fidelity.calibre(epub, lit)
    back = lit + ".epub"
    fidelity.calibre(lit, back)
    with zipfile.ZipFile(back) as book:
        book.extractall(folder)
        container = ElementTree.fromstring(book.read("META-INF/container.xml"))
        opf_name = next(container.iter(fidelity.CONTAINER + "rootfile")).get("full-path")
        root = ElementTree.fromstring(book.read(opf_name))
    base = posixpath.dirname(opf_name)
    manifest = {i.get("id"): i.get("href") for i in root.iter(fidelity.OPF + "item")}
    return [os.path.join(folder, posixpath.normpath(posixpath.join(base, manifest[r.get("idref")])))
            for r in root.iter(fidelity.OPF + "itemref") if r.get("idref") in manifest]


def most_words(pages):
    def count(page):
        parser = fidelity.PageText()
        with open(page, encoding="utf-8", errors="replace") as f:
            parser.feed(f.read())
        return len("".join(parser.parts).split())
    return max(range(len(pages)), key=lambda i: count(pages[i]))


def render(page, png, width, height, work):
    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    subprocess.run(["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}",
                    f"--screenshot={png}", f"--window-size={width},{height}", "file://" + page],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    shutil.rmtree(profile, ignore_errors=True)


def side_by_side(left, right, out):
    try:
        from PIL import Image, ImageDraw
    except ImportError:
        subprocess.run(["convert", left, right, "+append", out], check=True)
        return
    a, b = Image.open(left).convert("RGB"), Image.open(right).convert("RGB")
    gap, label = 8, 22
    joined = Image.new("RGB", (a.width + gap + b.width, max(a.height, b.height) + label), "gray")
    joined.paste(a, (0, label))
    joined.paste(b, (a.width + gap, label))
    draw = ImageDraw.Draw(joined)
    draw.text((6, 5), "ours", fill="white")
    draw.text((a.width + gap + 6, 5), "calibre", fill="white")
    joined.save(out)


def check(item, args):
    epub, _, page = item.partition(":")
    name = os.path.splitext(os.path.basename(epub))[0]
    work = tempfile.mkdtemp(prefix="render-" + name + "-")
    shots = []
    for side, ours in (("ours", args.ours), ("calibre", None)):
        folder = os.path.join(work, side)
        pages = round_trip(epub, os.path.join(work, f"{side}-{name}.lit"), folder, ours)
        index = int(page) if page else most_words(pages)
        shot = os.path.join(work, side + ".png")
        render(pages[min(index, len(pages) - 1)], shot, args.width, args.height, work)
        shots.append(shot)
    out = os.path.join(args.out, name + ".png")
    side_by_side(*shots, out)
    shutil.rmtree(work, ignore_errors=True)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", default=fidelity.DEFAULT_OURS)
    parser.add_argument("--out", default="render-check")
    parser.add_argument("--width", type=int, default=600)
    parser.add_argument("--height", type=int, default=800)
    parser.add_argument("books", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    failed = False
    for item in args.books:
        try:
            print(check(item, args))
        except (subprocess.SubprocessError, OSError, zipfile.BadZipFile) as error:
            failed = True
            print(f"{item}: {error}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
