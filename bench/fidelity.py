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
table of contents and the number of images. Two columns more: words in order
against the EPUB's own text (the words of its reading-order pages, what a
reader sees; the measure where calibre's LIT is the weaker or calibre fails),
and the further package metadata each read-back carries (author sort name,
publisher, date, subjects, description, rights: ours/calibre/book). A book
calibre cannot convert is still measured against its own text. Exit status 1
when a book falls short (words below 99 % or any other column different),
0 otherwise.
"""

import argparse
import concurrent.futures
import html.parser
import posixpath
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OURS = os.path.join(os.path.dirname(HERE), "build", "bin", "ebook-convert")
NCX = "{http://www.daisy.org/z3986/2005/ncx/}"
DC = "{http://purl.org/dc/elements/1.1/}"
OPF = "{http://www.idpf.org/2007/opf}"
CONTAINER = "{urn:oasis:names:tc:opendocument:xmlns:container}"
# The package metadata beyond title, authors and language that a LIT file has
# a place for. The author sort name counts when it is not calibre's stand-in
# "Unknown"; identifiers count when they are more than the package's UUID.
MORE_METADATA = ("file-as", "publisher", "date", "subject", "description", "rights", "identifier")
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


def more_metadata(root):
    """Which of MORE_METADATA a package document carries (either EPUB version)."""
    present = set()
    for field in ("publisher", "date", "subject", "description", "rights"):
        if any((e.text or "").strip() for e in root.iter(DC + field)):
            present.add(field)
    if any(not re.search(r"uuid", (e.text or "") + e.get(OPF + "scheme", ""), re.I)
           for e in root.iter(DC + "identifier") if (e.text or "").strip()):
        present.add("identifier")
    creators = list(root.iter(DC + "creator"))
    refined = {m.get("refines", "").lstrip("#") for m in root.iter(OPF + "meta")
               if m.get("property") == "file-as" and (m.text or "").strip()}
    if any(c.get(OPF + "file-as", "Unknown") != "Unknown" or c.get("id") in refined for c in creators):
        present.add("file-as")
    return present


def read_back(lit, work):
    """Contents titles, image count, (title, authors, language) and the further
    metadata present of the EPUB calibre makes from the LIT file."""
    epub = os.path.join(work, os.path.basename(lit) + ".epub")
    calibre(lit, epub)
    with zipfile.ZipFile(epub) as book:
        names = book.namelist()
        meta = ("", "", "")
        more = set()
        for n in names:
            if n.endswith(".opf"):
                root = ElementTree.fromstring(book.read(n))
                text = lambda tag: [(e.text or "").strip() for e in root.iter(DC + tag)]
                meta = ((text("title") or [""])[0], " & ".join(text("creator")),
                        ",".join(text("language")))
                more = more_metadata(root)
        images = sum(1 for n in names if re.search(r"\.(png|jpe?g|gif|svg|webp)$", n, re.I))
        titles = []
        for n in names:
            if n.endswith(".ncx"):
                root = ElementTree.fromstring(book.read(n))
                titles = [" ".join("".join(t.itertext()).split())
                          for t in root.iter(NCX + "text")][1:]  # the first is the doc title
    return titles, images, meta, more


class PageText(html.parser.HTMLParser):
    """The words a reader sees in one page: no head, scripts or styles."""

    HIDDEN = {"head", "script", "style", "title"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth = 0
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag.split(":")[-1] in self.HIDDEN:
            self.depth += 1
        self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag.split(":")[-1] in self.HIDDEN and self.depth:
            self.depth -= 1
        self.parts.append(" ")

    def handle_data(self, data):
        if not self.depth:
            self.parts.append(data)


def epub_words(epub):
    """Words of the EPUB's reading-order pages (XHTML and SVG), in order."""
    with zipfile.ZipFile(epub) as book:
        container = ElementTree.fromstring(book.read("META-INF/container.xml"))
        opf_name = next(container.iter(CONTAINER + "rootfile")).get("full-path")
        root = ElementTree.fromstring(book.read(opf_name))
        base = posixpath.dirname(opf_name)
        manifest = {i.get("id"): i for i in root.iter(OPF + "item")}
        out, seen = [], set()
        for ref in root.iter(OPF + "itemref"):
            item = manifest.get(ref.get("idref"))
            if item is None or not re.search(r"(html|xml|svg)", item.get("media-type", "")):
                continue
            parser = PageText()
            href = urllib.parse.unquote(item.get("href").partition("#")[0])
            name = posixpath.normpath(posixpath.join(base, href))
            if name in seen:  # manifest items that name parts of one file
                continue
            seen.add(name)
            parser.feed(book.read(name).decode("utf-8", errors="replace"))
            out += "".join(parser.parts).split()
        return out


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
    with zipfile.ZipFile(epub) as book:
        opf_name = next(n for n in book.namelist() if n.endswith(".opf"))
        book_more = more_metadata(ElementTree.fromstring(book.read(opf_name)))
    row = {"book": name}
    ours_toc, ours_images, ours_opf, ours_more = read_back(mine, work)
    ours_words = words(mine, work)
    contents_words = set(" ".join(ours_toc + ["Contents", "Table", "of"]).split())
    row["own"] = matched_share(ours_words, epub_words(epub), contents_words, work)
    try:
        calibre(epub, theirs)
    except subprocess.CalledProcessError:
        row.update(calibre_failed=True, toc_titles=len(ours_toc), images=(ours_images, None),
                   more=(len(ours_more), None, len(book_more)))
        return row
    calibre_toc, calibre_images, calibre_opf, calibre_more = read_back(theirs, work)
    ours_meta, calibre_meta = metadata(mine, ours_opf), metadata(theirs, calibre_opf)
    contents_words = set(" ".join(ours_toc + calibre_toc + ["Contents", "Table", "of"]).split())
    row["words"] = matched_share(ours_words, words(theirs, work), contents_words, work)
    row["more"] = (len(ours_more), len(calibre_more), len(book_more))
    row["title"] = ours_meta[0] == calibre_meta[0]
    row["authors"] = ours_meta[1] == calibre_meta[1]
    row["language"] = ours_meta[2] == calibre_meta[2]
    row["toc"] = ours_toc == calibre_toc
    row["images"] = (ours_images, calibre_images)
    row["detail"] = {"ours": ours_meta, "calibre": calibre_meta, "toc": (ours_toc, calibre_toc),
                     "metadata": (sorted(ours_more), sorted(calibre_more), sorted(book_more))}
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

    print("| book | words in order | against the EPUB's text | title | authors | language | contents | "
          "images (ours/calibre) | more metadata (ours/calibre/book) |")
    print("|---|---|---|---|---|---|---|---|---|")
    ok = True
    yes = lambda v: "same" if v else "DIFFERENT"
    for row in rows:
        if "declined" in row:
            print(f"| {row['book']} | declined: {row['declined']} | | | | | | | |")
            ok = False
            continue
        if row.get("calibre_failed"):
            good = row["own"] >= WORD_GOAL
            ok = ok and good
            print(f"| {row['book']} | calibre fails | {row['own'] * 100:.2f} % | | | | "
                  f"{row['toc_titles']} titles | {row['images'][0]}/- | {row['more'][0]}/-/{row['more'][2]} |")
            continue
        good = (row["words"] >= WORD_GOAL and row["title"] and row["authors"] and
                row["language"] and row["toc"] and row["images"][0] == row["images"][1])
        ok = ok and good
        print(f"| {row['book']} | {row['words'] * 100:.2f} % | {row['own'] * 100:.2f} % | {yes(row['title'])} | "
              f"{yes(row['authors'])} | {yes(row['language'])} | {yes(row['toc'])} | "
              f"{row['images'][0]}/{row['images'][1]} | {'/'.join(map(str, row['more']))} |")
        if args.verbose and not good:
            print(f"  detail: {row['detail']}", file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
