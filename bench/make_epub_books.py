#!/usr/bin/env python3
"""Writes generated EPUB books that exercise what our converter reads, into a
folder: make_epub_books.py FOLDER [NAME...]

  features-epub3      EPUB 3 without NCX: navigation document with nested
                      entries and landmarks, cover-image, refined title and
                      roles, CSS (letter case, page breaks, preformatted text,
                      inline divs), a non-linear page, PNG and GIF images
  tagsoup-epub2       EPUB 2 whose pages are not well-formed XML (HTML
                      entities, unclosed tags, upper-case names), nested NCX,
                      a guide, the cover named by href
  scripts             Japanese, Chinese, Arabic, Hebrew, Russian, Greek text
  long-100-chapters   about 1 MB of prose in 100 chapters
  images-50           50 PNG images on 10 pages
  webp-images         WebP pictures (which readers of LIT do not show) beside
                      a PNG one
  svg-drawings        SVG drawings inside pages and an SVG picture file

The largest books, for measuring what one book may cost (not in the default
set; name them):
  long-3000-chapters  about 22 MB of prose in 3,000 chapters (a collected works)
  photos-100          100 photographs of 1000 x 750 pixels that do not
                      compress (about 225 MB, an art book)
"""

import os
import random
import struct
import sys
import zipfile
import zlib

WORDS = ("harbour lantern tide rope sail compass morning evening north west quiet storm "
         "gull anchor chart keeper island shore current drift signal beacon mist salt "
         "wave oar deck cabin mast horizon").split()


def png(width, height, seed):
    rng = random.Random(seed)
    base = [rng.randrange(256) for _ in range(3)]
    rows = b"".join(b"\0" + bytes(((base[c] + x * 7 + y * 3) % 256)
                                  for x in range(width) for c in range(3))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def gif(seed):
    return (b"GIF89a\x01\x00\x01\x00\x80\x00\x00" + bytes([seed * 37 % 256, seed * 11 % 256, 7]) +
            b"\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")


def prose(rng, sentences):
    out = []
    for _ in range(sentences):
        words = [rng.choice(WORDS) for _ in range(rng.randint(6, 16))]
        out.append(" ".join(words).capitalize() + ".")
    return " ".join(out)


CONTAINER = ('<?xml version="1.0"?>\n<container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def xhtml(title, body, head="", lang="en"):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
            f'xmlns:epub="http://www.idpf.org/2007/ops" xml:lang="{lang}"><head><title>{title}</title>'
            f'<link rel="stylesheet" type="text/css" href="style.css"/>{head}</head><body>{body}</body></html>')


def write(path, files):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER, zipfile.ZIP_DEFLATED)
        for name, data in files:
            z.writestr("OEBPS/" + name, data, zipfile.ZIP_DEFLATED)


def opf2(title, author, lang, items, spine, guide="", cover_meta="", ncx=True):
    manifest = "".join(f'<item id="{i}" href="{h}" media-type="{t}"/>' for i, h, t in items)
    if ncx:
        manifest += '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
    nonlinear = ' linear="no"'
    refs = "".join(f'<itemref idref="{i}"{"" if lin else nonlinear}/>' for i, lin in spine)
    toc_attribute = ' toc="ncx"' if ncx else ""

    return ('<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
            'version="2.0" unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:opf="http://www.idpf.org/2007/opf">'
            f'<dc:identifier id="uid">urn:uuid:{abs(hash(title)) % 10**12:012d}</dc:identifier>'
            f'<dc:title>{title}</dc:title><dc:creator opf:role="aut">{author}</dc:creator>'
            f'<dc:language>{lang}</dc:language>{cover_meta}</metadata><manifest>{manifest}</manifest>'
            f'<spine{toc_attribute}>{refs}</spine>{guide}</package>')


def ncx(title, points):
    def nav(entries, counter):
        out = ""
        for label, src, children in entries:
            counter[0] += 1
            out += (f'<navPoint id="n{counter[0]}" playOrder="{counter[0]}"><navLabel><text>{label}</text>'
                    f'</navLabel><content src="{src}"/>{nav(children, counter)}</navPoint>')
        return out
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
            f'version="2005-1"><head/><docTitle><text>{title}</text></docTitle><navMap>'
            f'{nav(points, [0])}</navMap></ncx>')


def simple_book(path, title, author, lang, chapters, extra_files=(), css="p { margin: 0 }"):
    files = [("style.css", css)] + list(extra_files)
    items, spine, points = [], [], []
    for n, (heading, body) in enumerate(chapters, 1):
        files.append((f"ch{n}.xhtml", xhtml(heading, f"<h1>{heading}</h1>{body}", lang=lang)))
        items.append((f"ch{n}", f"ch{n}.xhtml", "application/xhtml+xml"))
        spine.append((f"ch{n}", True))
        points.append((heading, f"ch{n}.xhtml", []))
    items.append(("css", "style.css", "text/css"))
    for name, _ in extra_files:
        kind = {".webp": "image/webp", ".svg": "image/svg+xml"}.get(os.path.splitext(name)[1], "image/png")
        items.append((name.replace("/", "_").replace(".", "_"), name, kind))
    files.append(("content.opf", opf2(title, author, lang, items, spine)))
    files.append(("toc.ncx", ncx(title, points)))
    write(path, files)


def features_epub3(path):
    rng = random.Random(3)
    css = (".shout { text-transform: uppercase } .quiet { text-transform: lowercase }\n"
           "h2.part { page-break-before: always }\n.poem { white-space: pre-wrap }\n"
           "div.run { display: inline }\n@font-face { font-family: X; src: url(x.otf) }")
    ch1 = (f'<h1 id="top">Chapter One</h1><p>{prose(rng, 5)} <span class="shout">loud words here</span>.</p>'
           f'<div class="run">inline</div> <div class="run">divs</div><p class="quiet">QUIET WORDS</p>'
           f'<h2 class="part" id="p2">Second Half</h2><p>{prose(rng, 6)}</p>'
           '<p><img src="images/map.png" alt="map"/> <img src="images/dot.gif" alt="dot"/></p>'
           f'<p>See the <a href="notes.xhtml#n1">note</a>.</p>')
    ch2 = (f'<h1>Chapter Two</h1><div class="poem">  The tide   comes in,\n  the tide goes out.</div>'
           f'<pre>  fixed   width\n  lines</pre><p>Ελληνικά και русский текст. {prose(rng, 4)}</p>')
    notes = f'<h1>Notes</h1><p id="n1">{prose(rng, 2)}</p>'
    cover = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
             'viewBox="0 0 40 30"><image width="40" height="30" xlink:href="images/cover.png"/></svg>')
    nav = ('<nav epub:type="toc"><ol><li><a href="ch1.xhtml">Chapter One</a><ol>'
           '<li><a href="ch1.xhtml#p2">Second Half</a></li></ol></li>'
           '<li><a href="ch2.xhtml">Chapter Two</a></li><li><a href="notes.xhtml">Notes</a></li></ol></nav>'
           '<nav epub:type="landmarks"><ol><li><a epub:type="cover" href="cover.xhtml">Cover</a></li>'
           '<li><a epub:type="bodymatter" href="ch1.xhtml">Start</a></li></ol></nav>')
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
           'version="3.0" unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="uid">urn:uuid:0f3e2d1c-0000-4000-8000-000000000003</dc:identifier>'
           '<dc:title id="t1">The Lighthouse Keeper</dc:title><meta refines="#t1" property="title-type">main</meta>'
           '<dc:title id="t2">Collected Logs</dc:title><meta refines="#t2" property="title-type">subtitle</meta>'
           '<dc:creator id="c1">Mara Lind</dc:creator><meta refines="#c1" property="role">aut</meta>'
           '<dc:language>en</dc:language><meta property="dcterms:modified">2024-01-01T00:00:00Z</meta>'
           '</metadata><manifest>'
           '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
           '<item id="css" href="style.css" media-type="text/css"/>'
           '<item id="cover-img" href="images/cover.png" media-type="image/png" properties="cover-image"/>'
           '<item id="map" href="images/map.png" media-type="image/png"/>'
           '<item id="dot" href="images/dot.gif" media-type="image/gif"/>'
           '<item id="cover" href="cover.xhtml" media-type="application/xhtml+xml" properties="svg"/>'
           '<item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/>'
           '<item id="ch2" href="ch2.xhtml" media-type="application/xhtml+xml"/>'
           '<item id="notes" href="notes.xhtml" media-type="application/xhtml+xml"/>'
           '</manifest><spine><itemref idref="cover"/><itemref idref="ch1"/><itemref idref="ch2"/>'
           '<itemref idref="notes" linear="no"/></spine></package>')
    write(path, [("content.opf", opf), ("style.css", css), ("nav.xhtml", xhtml("Contents", nav)),
                 ("cover.xhtml", xhtml("Cover", cover)), ("ch1.xhtml", xhtml("One", ch1)),
                 ("ch2.xhtml", xhtml("Two", ch2)), ("notes.xhtml", xhtml("Notes", notes)),
                 ("images/cover.png", png(40, 30, 1)), ("images/map.png", png(24, 16, 2)),
                 ("images/dot.gif", gif(3))])


def tagsoup_epub2(path):
    rng = random.Random(5)
    pages, items, spine = [], [], []
    for n in range(1, 4):
        body = (f"<HTML><HEAD><TITLE>Section {n}</TITLE></HEAD><BODY><H2 id='s{n}'>Section {n}</H2>"
                f"<P>{prose(rng, 4)}&nbsp;&mdash; {prose(rng, 1)}<P>{prose(rng, 3)} &copy; 2024"
                f"<BR><p>Unclosed <b>bold <i>italic</b> text</i> and {prose(rng, 2)}"
                f"<ul><li>{rng.choice(WORDS)}<li>{rng.choice(WORDS)}</ul></BODY></HTML>")
        pages.append((f"part{n}.html", body))
        items.append((f"part{n}", f"part{n}.html", "application/xhtml+xml"))
        spine.append((f"part{n}", True))
    items.append(("cover-png", "cover.png", "image/png"))
    pages.append(("cover.png", png(30, 40, 9)))
    points = [("Section 1", "part1.html#s1", [("Section 2", "part2.html#s2", [("Section 3", "part3.html#s3", [])])])]
    guide = '<guide><reference type="text" title="Start" href="part1.html"/></guide>'
    pages.append(("content.opf", opf2("Tag Soup Tales", "R. Loose", "en", items, spine, guide,
                                      '<meta name="cover" content="cover.png"/>')))
    pages.append(("toc.ncx", ncx("Tag Soup Tales", points)))
    write(path, pages)


def scripts(path):
    chapters = [
        ("日本語", "<p>灯台守は毎晩、海を見守っていました。嵐の夜も、静かな朝も。</p><p>潮が満ちて、また引いていく。</p>"),
        ("中文", "<p>灯塔看守人每天晚上都守望着大海。</p><p>潮水涨了又退。</p>"),
        ("العربية", '<p dir="rtl">كان حارس المنارة يراقب البحر كل ليلة.</p>'),
        ("עברית", '<p dir="rtl">שומר המגדלור שמר על הים בכל לילה.</p>'),
        ("Русский", "<p>Смотритель маяка каждую ночь следил за морем.</p>"),
        ("Ελληνικά", "<p>Ο φύλακας του φάρου πρόσεχε τη θάλασσα κάθε νύχτα.</p>"),
    ]
    simple_book(path, "灯台守の記録 — Scripts", "山田 花子", "ja", chapters)


def long_book(path):
    rng = random.Random(100)
    chapters = [(f"Chapter {n}", "".join(f"<p>{prose(rng, 8)}</p>" for _ in range(12)))
                for n in range(1, 101)]
    simple_book(path, "A Long Voyage", "Ines Vale", "en", chapters)


def longest_book(path):
    rng = random.Random(3000)
    chapters = [(f"Chapter {n}", "".join(f"<p>{prose(rng, 8)}</p>" for _ in range(12)))
                for n in range(1, 3001)]
    simple_book(path, "The Collected Voyages", "Ines Vale", "en", chapters)


def noisy_png(width, height, seed):
    rng = random.Random(seed)
    rows = b"".join(b"\0" + rng.randbytes(width * 3) for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def photos_book(path):
    rng = random.Random(101)
    extra = [(f"images/photo{n:03d}.png", noisy_png(1000, 750, n)) for n in range(100)]
    chapters = [(f"Plate {n + 1}", f'<p>{prose(rng, 4)}</p><p><img src="images/photo{n:03d}.png" '
                 f'alt="plate {n + 1}"/></p>') for n in range(100)]
    simple_book(path, "A Hundred Plates", "Olan Reed", "en", chapters, extra)


def images_book(path):
    rng = random.Random(50)
    extra = [(f"images/img{n:02d}.png", png(32, 24, n)) for n in range(50)]
    chapters = []
    for page in range(10):
        imgs = "".join(f'<p><img src="images/img{page * 5 + k:02d}.png" alt="figure {page * 5 + k}"/> '
                       f"Figure {page * 5 + k}.</p>" for k in range(5))
        chapters.append((f"Plates {page + 1}", f"<p>{prose(rng, 3)}</p>{imgs}"))
    simple_book(path, "Fifty Plates", "Olan Reed", "en", chapters, extra)


# 2 x 2 pixels, lossless, made with libwebp's encoder.
WEBP = bytes.fromhex("524946462c000000574542505650384c1f0000002f0140000"
                     "01f201048de1f3a8df9171014fc1fddfc47640fe0060c11fd0f0100")


def webp_book(path):
    rng = random.Random(7)
    extra = [("images/sea.webp", WEBP), ("images/shore.webp", WEBP), ("images/map.png", png(16, 16, 7))]
    chapters = [
        ("The Sea", f'<p>{prose(rng, 3)}</p><p><img src="images/sea.webp" alt="sea"/></p>'),
        ("The Shore", f'<p>{prose(rng, 3)}</p><p><img src="images/shore.webp" alt="shore"/> '
                      f'<img src="images/map.png" alt="map"/></p>'),
    ]
    simple_book(path, "Pictures of the Coast", "Ada Marsh", "en", chapters, extra)


DRAWING = ('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60" viewBox="0 0 120 60">'
           '<rect x="2" y="2" width="116" height="56" fill="none" stroke="navy" stroke-width="3"/>'
           '<circle cx="30" cy="30" r="18" fill="teal"/><path d="M60 45 L80 15 L100 45 Z" fill="orange"/>'
           '</svg>')


def svg_book(path):
    rng = random.Random(11)
    extra = [("images/chart.svg", DRAWING)]
    chapters = [
        ("Signals", f"<p>{prose(rng, 3)}</p>{DRAWING}<p>{prose(rng, 2)}</p>"),
        ("Charts", f'<p>{prose(rng, 3)}</p><p><img src="images/chart.svg" alt="chart"/></p>'),
    ]
    simple_book(path, "Signals and Charts", "Ada Marsh", "en", chapters, extra)


BOOKS = {"features-epub3": features_epub3, "tagsoup-epub2": tagsoup_epub2, "scripts": scripts,
         "long-100-chapters": long_book, "images-50": images_book, "webp-images": webp_book,
         "svg-drawings": svg_book}
# Made only when named.
LARGEST = {"long-3000-chapters": longest_book, "photos-100": photos_book}


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(BOOKS)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        {**BOOKS, **LARGEST}[name](os.path.join(folder, name + ".epub"))


if __name__ == "__main__":
    main()
