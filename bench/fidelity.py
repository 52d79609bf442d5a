#!/usr/bin/env python3
"""Fidelity of our EPUB -> LIT converter against calibre's, book by book.

  fidelity.py [--ours PATH] [--jobs N] [--keep DIR] FOLDER_OR_EPUB...

For each EPUB both converters write a LIT file; calibre then reads both back
(`ebook-convert X.lit X.txt`, `ebook-meta X.lit`, and `ebook-convert X.lit
X.epub` for the table of contents and the images, and for the metadata where
ebook-meta fails: its LIT reader stops at books without a cover image, ours
and its own alike) and the table compares:
words in the same order (share of the longer text matched, a contents page
that only one side has left out), title, authors, language, the titles of the
table of contents and the number of images. Exit status 1 when a book falls
short (words below 99 % or any other column different), 0 otherwise.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OURS = os.path.join(os.path.dirname(HERE), "build", "bin", "ebook-convert")
NCX = "{http://www.daisy.org/z3986/2005/ncx/}"
DC = "{http://purl.org/dc/elements/1.1/}"
WORD_GOAL = 0.99


def calibre(*args):
    env = dict(os.environ, VELLUMAR_ENGINE="calibre")
    subprocess.run(["ebook-convert", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)


def metadata(lit, from_epub):
    run = subprocess.run(["ebook-meta", lit], capture_output=True, text=True)
    fields = {}
    for line in run.stdout.splitlines():
        name, sep, value = line.partition(":")
        if sep:
            fields[name.strip()] = value.strip()
    if run.returncode != 0 or "Traceback" in run.stderr:
        return from_epub
    authors = re.sub(r"\s*\[[^\]]*\]$", "", fields.get("Author(s)", ""))
    language = fields.get("Languages", "") or from_epub[2]
    return fields.get("Title", ""), authors, language


def read_back(lit, work):
    """Contents titles, image count and (title, authors, language) of the
    EPUB calibre makes from the LIT file."""
    epub = os.path.join(work, os.path.basename(lit) + ".epub")
    calibre(lit, epub)
    with zipfile.ZipFile(epub) as book:
        names = book.namelist()
        meta = ("", "", "")
        for n in names:
            if n.endswith(".opf"):
                root = ElementTree.fromstring(book.read(n))
                text = lambda tag: [(e.text or "").strip() for e in root.iter(DC + tag)]
                meta = ((text("title") or [""])[0], " & ".join(text("creator")),
                        ",".join(text("language")))
        images = sum(1 for n in names if re.search(r"\.(png|jpe?g|gif|svg|webp)$", n, re.I))
        titles = []
        for n in names:
            if n.endswith(".ncx"):
                root = ElementTree.fromstring(book.read(n))
                titles = [" ".join("".join(t.itertext()).split())
                          for t in root.iter(NCX + "text")][1:]  # the first is the doc title
    return titles, images, meta


def words(lit, work):
    txt = os.path.join(work, os.path.basename(lit) + ".txt")
    calibre(lit, txt)
    with open(txt, encoding="utf-8", errors="replace") as f:
        return f.read().split()


def lcs_length(a, b, work):
    """Words of `a` and `b` matched in order (longest common subsequence),
    by GNU diff over one word a line: fast for the nearly equal texts compared
    here, where difflib takes minutes on a long book."""
    if not a or not b:
        return 0
    paths = []
    for side, words_ in (("a", a), ("b", b)):
        path = os.path.join(work, f"words-{side}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(words_) + "\n")
        paths.append(path)
    run = subprocess.run(["diff", "--minimal", "--new-line-format=", "--unchanged-line-format=",
                          "--old-line-format=-\n", *paths], capture_output=True, text=True)
    removed = run.stdout.count("-\n")
    return len(a) - removed


def matched_share(a, b, contents_words, work):
    """Share of the longer word list matched in order; a run of contents words
    at either end of one side (a contents page only it has) is left out."""
    def trimmed(w):
        start, end = 0, len(w)
        while end > start and w[end - 1] in contents_words:
            end -= 1
        while start < end and w[start] in contents_words:
            start += 1
        return w[start:end] if end - start < len(w) and len(w) - (end - start) > 3 else w
    best = 0.0
    for x, y in ((a, b), (trimmed(a), b), (a, trimmed(b)), (trimmed(a), trimmed(b))):
        if not x and not y:
            return 1.0
        best = max(best, lcs_length(x, y, work) / max(len(x), len(y)))
    return best


def compare(epub, ours, keep):
    work = tempfile.mkdtemp(prefix="fidelity-", dir=keep)
    name = os.path.splitext(os.path.basename(epub))[0]
    mine = os.path.join(work, "ours-" + name + ".lit")
    theirs = os.path.join(work, "calibre-" + name + ".lit")
    run = subprocess.run([ours, "--engine", "native", epub, mine], capture_output=True, text=True)
    if run.returncode != 0:
        reason = (run.stderr.strip().splitlines() or ["?"])[-1]
        return {"book": name, "declined": reason}
    calibre(epub, theirs)
    row = {"book": name}
    ours_toc, ours_images, ours_opf = read_back(mine, work)
    calibre_toc, calibre_images, calibre_opf = read_back(theirs, work)
    ours_meta, calibre_meta = metadata(mine, ours_opf), metadata(theirs, calibre_opf)
    contents_words = set(" ".join(ours_toc + calibre_toc + ["Contents", "Table", "of"]).split())
    row["words"] = matched_share(words(mine, work), words(theirs, work), contents_words, work)
    row["title"] = ours_meta[0] == calibre_meta[0]
    row["authors"] = ours_meta[1] == calibre_meta[1]
    row["language"] = ours_meta[2] == calibre_meta[2]
    row["toc"] = ours_toc == calibre_toc
    row["images"] = (ours_images, calibre_images)
    row["detail"] = {"ours": ours_meta, "calibre": calibre_meta, "toc": (ours_toc, calibre_toc)}
    return row


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", default=DEFAULT_OURS)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", default=None, help="folder for the work files (kept)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    books = []
    for item in args.inputs:
        if os.path.isdir(item):
            books += sorted(os.path.join(item, n) for n in os.listdir(item)
                            if n.lower().endswith(".epub"))
        else:
            books.append(item)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda b: compare(b, args.ours, args.keep), books))

    print("| book | words in order | title | authors | language | contents | images (ours/calibre) |")
    print("|---|---|---|---|---|---|---|")
    ok = True
    yes = lambda v: "same" if v else "DIFFERENT"
    for row in rows:
        if "declined" in row:
            print(f"| {row['book']} | declined: {row['declined']} | | | | | |")
            continue
        good = (row["words"] >= WORD_GOAL and row["title"] and row["authors"] and
                row["language"] and row["toc"] and row["images"][0] == row["images"][1])
        ok = ok and good
        print(f"| {row['book']} | {row['words'] * 100:.2f} % | {yes(row['title'])} | "
              f"{yes(row['authors'])} | {yes(row['language'])} | {yes(row['toc'])} | "
              f"{row['images'][0]}/{row['images'][1]} |")
        if args.verbose and not good:
            print(f"  detail: {row['detail']}", file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
