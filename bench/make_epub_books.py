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

One case each of what a reader must see although the page asks for more than
a LIT reader can show, or names it in a roundabout way:
  object-fallback     a quiz and a figure gallery behind <object>, with
                      ordinary HTML (text, pictures, captions) as the fallback
  epub-switch         epub:switch with an epub:case (MathML) and epub:default
  media-fallback      <video> and <audio> with fallback text, and without
  picture-srcset      <picture> with <source> elements, and <img srcset>
  picture-spine       a picture book whose reading order holds a JPEG, a PNG
                      and an SVG document, with contents entries to them
  svg-own-picture     an SVG drawing in a page that shows a PNG of the book
  import-docs         documentation pages whose stylesheet @imports another
                      one that hides the navigation block (display: none)
  table-cells         tables whose cells are separated only by white space
  small-caps          font-variant: small-caps text
  metadata-epub2      full package metadata, EPUB 2 style (opf:file-as, ...)
  metadata-epub3      the same metadata, EPUB 3 style (file-as refinement)

The largest books, for measuring what one book may cost (not in the default
set; name them):
  long-3000-chapters  about 22 MB of prose in 3,000 chapters (a collected works)
  photos-100          100 photographs of 1000 x 750 pixels that do not
                      compress (about 225 MB, an art book)
  epic-2000-pages     about 36 MB of varied pages (headings, inline styling,
                      lists, tables, note links) in 2,000 pages, an epic
  mathml-tables       about 25 MB of a textbook: MathML formulas in the text,
                      in display blocks and in the cells of tables
"""

import os
import random
import struct
import sys
import zipfile
import zlib

import make_lzx_book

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
        kind = {".webp": "image/webp", ".svg": "image/svg+xml", ".css": "text/css"}.get(os.path.splitext(name)[1], "image/png")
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


def large_book(path, title, pages, notes_count=400):
    """A book of the given pages (name, title, XHTML) with a notes page that
    the pages' note links point into, and a contents entry for every page."""
    rng = random.Random(len(pages))
    notes = "".join(f'<p id="n{n}">{n}. {prose(rng, 1)}</p>' for n in range(1, notes_count + 1))
    files = [("style.css", ".noteref { vertical-align: super } .num { text-align: right }"),
             ("notes.xhtml", xhtml("Notes", f"<h1>Notes</h1>{notes}"))]
    items, spine, points = [("css", "style.css", "text/css")], [], []
    for name, heading, text in pages:
        files.append((name, text))
        items.append((name.split(".")[0], name, "application/xhtml+xml"))
        spine.append((name.split(".")[0], True))
        points.append((heading, name, []))
    items.append(("notes", "notes.xhtml", "application/xhtml+xml"))
    spine.append(("notes", False))
    files.append(("content.opf", opf2(title, "Ines Vale", "en", items, spine)))
    files.append(("toc.ncx", ncx(title, points)))
    write(path, files)


def epic_book(path):
    rng = random.Random(2000)
    words = make_lzx_book.make_words(rng, 6000)
    pages = [(f"p{n:04d}.xhtml", f"Chapter {n}", make_lzx_book.page(rng, words, n, (16, 64)))
             for n in range(1, 2001)]
    large_book(path, "The Long Epic", pages)


def formula(rng, words, depth=0):
    """One MathML expression: identifiers, numbers, operators, fractions,
    powers, roots and brackets, nested a few levels."""
    roll = rng.random()
    if depth > 2 or roll < 0.3:
        if rng.random() < 0.5:
            return f"<mi>{rng.choice('xyzabcnkt')}</mi>"
        return f"<mn>{rng.randint(1, 999)}</mn>"
    if roll < 0.5:
        return f"<mfrac>{formula(rng, words, depth + 1)}{formula(rng, words, depth + 1)}</mfrac>"
    if roll < 0.65:
        return f"<msup>{formula(rng, words, depth + 1)}<mn>{rng.randint(2, 4)}</mn></msup>"
    if roll < 0.75:
        return f"<msqrt>{formula(rng, words, depth + 1)}</msqrt>"
    if roll < 0.85:
        return f"<msub><mi>{rng.choice('xyz')}</mi><mi>{rng.choice('ijk')}</mi></msub>"
    terms = [formula(rng, words, depth + 1) for _ in range(rng.randint(2, 4))]
    inner = f"<mo>{rng.choice('+-×')}</mo>".join(terms)
    return f"<mrow><mo>(</mo>{inner}<mo>)</mo></mrow>"


def math(rng, words, display=False):
    mode = ' display="block"' if display else ""
    left, right = formula(rng, words), formula(rng, words)
    return (f'<math xmlns="http://www.w3.org/1998/Math/MathML"{mode}><mrow>{left}<mo>=</mo>{right}</mrow></math>')


def textbook_page(rng, words, n):
    out = [f'<h1 id="c{n}">Lesson {n}: {make_lzx_book.sentence(rng, words)[:-1]}</h1>']
    for block in range(rng.randint(30, 60)):
        roll = rng.random()
        if roll < 0.55:
            text = " ".join(make_lzx_book.sentence(rng, words) + (" " + math(rng, words) if rng.random() < 0.6 else "")
                            for _ in range(rng.randint(1, 4)))
            out.append(f"<p>{text}</p>")
        elif roll < 0.75:
            out.append(f'<div class="equation" id="e{n}-{block}">{math(rng, words, True)}</div>')
        elif roll < 0.95:
            rows = "".join("<tr>" + "".join(f"<td>{math(rng, words)}</td>" if rng.random() < 0.7 else
                                            f'<td class="num">{rng.random() * 100:.3f}</td>'
                                            for _ in range(4)) + "</tr>" for _ in range(rng.randint(3, 10)))
            out.append(f'<table class="data"><tr><th>x</th><th>f(x)</th><th>g(x)</th><th>h(x)</th></tr>{rows}</table>')
        else:
            out.append(f'<p>See note <a href="notes.xhtml#n{rng.randint(1, 400)}" class="noteref">'
                       f"{rng.randint(1, 400)}</a>.</p>")
    return xhtml(f"Lesson {n}", "".join(out))


def mathml_book(path):
    rng = random.Random(25)
    words = make_lzx_book.make_words(rng, 6000)
    pages = [(f"l{n:04d}.xhtml", f"Lesson {n}", textbook_page(rng, words, n)) for n in range(1, 381)]
    large_book(path, "Formulas and Tables", pages)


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


def object_book(path):
    rng = random.Random(21)
    quiz = ('<object data="quiz.js" type="application/javascript"><div class="quiz">'
            '<p>Question 1. Which light marks the harbour mouth at night?</p>'
            '<ol><li>The red beacon</li><li>The green beacon</li><li>The white flare</li></ol>'
            f'<p>Answer: the red beacon. {prose(rng, 3)}</p></div></object>')
    gallery = ('<object data="gallery.swf" type="application/x-shockwave-flash">' +
               "".join(f'<figure><img src="images/plate{k}.png" alt="plate {k}"/>'
                       f'<figcaption>Plate {k}: {prose(rng, 1)}</figcaption></figure>' for k in range(1, 5)) +
               '</object>')
    extra = [(f"images/plate{k}.png", png(20, 14, 20 + k)) for k in range(1, 5)]
    chapters = [("The Quiz", f"<p>{prose(rng, 2)}</p>{quiz}"),
                ("The Gallery", f"<p>{prose(rng, 2)}</p>{gallery}<p>{prose(rng, 1)}</p>")]
    simple_book(path, "Harbour Quiz and Gallery", "Ada Marsh", "en", chapters, extra)


def switch_book(path):
    rng = random.Random(22)
    switch = ('<epub:switch id="eq1"><epub:case required-namespace="http://www.w3.org/1998/Math/MathML">'
              '<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>tide</mi><mo>=</mo><mn>42</mn></math>'
              '</epub:case><epub:default><p>The tide rises forty two centimetres an hour.</p>'
              '</epub:default></epub:switch>')
    chapters = [("Tides", f"<p>{prose(rng, 3)}</p>{switch}<p>{prose(rng, 2)}</p>")]
    simple_book(path, "Tide Tables", "Ines Vale", "en", chapters)


def media_book(path):
    rng = random.Random(23)
    body = (f"<p>{prose(rng, 2)}</p>"
            '<video src="media/storm.mp4" controls="controls"><p>A storm rolls over the harbour '
            'wall while the keeper lights the lamp.</p></video>'
            f"<p>{prose(rng, 2)}</p>"
            '<audio src="media/foghorn.mp3" controls="controls">The foghorn sounds twice.</audio>'
            f"<p>{prose(rng, 1)}</p>"
            '<video src="media/gulls.mp4" controls="controls"></video>'
            '<audio src="media/waves.mp3"></audio>'
            f"<p>{prose(rng, 1)}</p>")
    simple_book(path, "Sounds of the Coast", "Ada Marsh", "en", [("Sounds", body)])


def picture_book_srcset(path):
    rng = random.Random(24)
    extra = [("images/small.png", png(16, 12, 31)), ("images/large.png", png(48, 36, 32)),
             ("images/wide.png", png(40, 10, 33))]
    body = (f"<p>{prose(rng, 2)}</p>"
            '<picture><source srcset="images/large.png 2x" media="(min-width: 600px)"/>'
            '<source srcset="images/large.webp" type="image/webp"/>'
            '<img src="images/small.png" alt="the harbour"/></picture>'
            f"<p>{prose(rng, 2)}</p>"
            '<p><img src="images/wide.png" srcset="images/wide.png 1x, images/large.png 2x" '
            'alt="the shore"/></p>')
    simple_book(path, "Harbour Pictures", "Olan Reed", "en", [("Pictures", body)], extra)


# 16 x 12 pixels, baseline, made with Pillow's encoder.
JPEG = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513121213271c"
    "1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb0043010e0e"
    "0e131113261515264f352d354f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f"
    "4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc0001108000c001003012200021101031101ffc4001f0000010501010101010100"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a9293949596979899"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f015"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f009e"
    "58bdaa9cb156c4aa2a9caa2bc684d862aa33ffd9")


def picture_spine(path):
    page_svg = ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" '
                'width="300" height="400" viewBox="0 0 300 400"><rect width="300" height="400" fill="ivory"/>'
                '<circle cx="150" cy="150" r="80" fill="gold"/><text x="150" y="330" font-size="28" '
                'text-anchor="middle" fill="navy">The End</text></svg>')
    items = [("p1", "images/page1.jpg", "image/jpeg"), ("p2", "images/page2.png", "image/png"),
             ("p3", "page3.svg", "image/svg+xml")]
    spine = [("p1", True), ("p2", True), ("p3", True)]
    points = [("Morning", "images/page1.jpg", []), ("Noon", "images/page2.png", []),
              ("The End", "page3.svg", [])]
    files = [("images/page1.jpg", JPEG), ("images/page2.png", png(30, 40, 41)), ("page3.svg", page_svg),
             ("content.opf", opf2("A Day at the Harbour", "Mara Lind", "en", items, spine)),
             ("toc.ncx", ncx("A Day at the Harbour", points))]
    write(path, files)


def svg_own_picture(path):
    rng = random.Random(25)
    drawing = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
               'width="160" height="80" viewBox="0 0 160 80">'
               '<rect x="1" y="1" width="158" height="78" fill="none" stroke="navy" stroke-width="2"/>'
               '<image x="10" y="10" width="60" height="60" xlink:href="images/lamp.png"/>'
               '<text x="80" y="45" font-size="14" fill="maroon">the lamp</text></svg>')
    extra = [("images/lamp.png", png(30, 30, 51))]
    chapters = [("The Lamp", f"<p>{prose(rng, 3)}</p>{drawing}<p>{prose(rng, 2)}</p>")]
    simple_book(path, "The Lamp Room", "Mara Lind", "en", chapters, extra)


def import_docs(path):
    rng = random.Random(26)
    css = '@import url("nav.css");\n@import "print/../layout.css";\np { margin: 0 0 0.5em 0 }'
    nav_css = "div.sphinxnav, ul.relbar { display: none }\n"
    layout_css = "h1 { border-bottom: 1px solid gray }\n"
    chapters = []
    for n in range(1, 4):
        nav = ('<div class="sphinxnav"><h3>Navigation</h3><ul class="relbar">'
               f'<li><a href="ch{max(n - 1, 1)}.xhtml">previous</a></li>'
               f'<li><a href="ch{min(n + 1, 3)}.xhtml">next</a></li></ul></div>')
        chapters.append((f"Section {n}", f"{nav}<p>{prose(rng, 4)}</p>"))
    extra = [("nav.css", nav_css), ("layout.css", layout_css)]
    simple_book(path, "Harbour Manual", "The Harbour Board", "en", chapters, extra, css)


def table_cells(path):
    body = ("<table>\n  <tr>\n    <th>Character</th>\n    <th>UCS</th>\n    <th>Name</th>\n"
            "    <th>Remark</th>\n  </tr>\n  <tr>\n    <td>A</td>\n    <td>U+0041</td>\n"
            "    <td>LATIN CAPITAL LETTER A</td>\n    <td>first</td>\n  </tr>\n</table>\n"
            "<div>Lantern</div>\n<div>Keeper</div>\n<p>Tide</p>\n<p>Table</p>\n"
            "<ul>\n  <li>gull</li>\n  <li>anchor</li>\n</ul>")
    simple_book(path, "Signal Codes", "Ines Vale", "en", [("Codes", body)])


def small_caps(path):
    rng = random.Random(27)
    css = ".sc { font-variant: small-caps }\nh2 { font-variant: small-caps }"
    body = (f'<h2>The Keeper Speaks</h2><p><span class="sc">Once upon a time</span> {prose(rng, 2)}</p>'
            f'<p>The log was signed <span class="sc">Mara Lind, Keeper</span> in 1894.</p>')
    simple_book(path, "Small Capitals", "Mara Lind", "en", [("Small Capitals", body)], css=css)


META_DESCRIPTION = "A keeper's log of a stormy year, day by day."


def metadata_chapter():
    rng = random.Random(28)
    return xhtml("January", f"<h1>January</h1><p>The keeper's log of a stormy year.</p><p>{prose(rng, 3)}</p>")


def metadata_epub2(path):
    meta = ('<dc:creator opf:role="aut" opf:file-as="Lind, Mara">Mara Lind</dc:creator>'
            '<dc:publisher>Harbour Press</dc:publisher><dc:date opf:event="publication">2019-05-04</dc:date>'
            '<dc:subject>Lighthouses</dc:subject><dc:subject>Sea stories</dc:subject>'
            f'<dc:description>{META_DESCRIPTION}</dc:description>'
            '<dc:identifier opf:scheme="ISBN">9780000000002</dc:identifier>'
            '<dc:rights>Copyright 2019 Mara Lind</dc:rights>')
    opf = opf2("The Keeper's Year", "", "en", [("ch1", "ch1.xhtml", "application/xhtml+xml"),
                                               ("css", "style.css", "text/css")], [("ch1", True)])
    opf = opf.replace('<dc:creator opf:role="aut"></dc:creator>', meta)
    write(path, [("style.css", "p { margin: 0 }"),
                 ("ch1.xhtml", metadata_chapter()), ("content.opf", opf), ("toc.ncx", ncx("The Keeper's Year", [("January", "ch1.xhtml", [])]))])


def metadata_epub3(path):
    nav = '<nav epub:type="toc"><ol><li><a href="ch1.xhtml">January</a></li></ol></nav>'
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" '
           'version="3.0" unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="uid">urn:uuid:0f3e2d1c-0000-4000-8000-000000000028</dc:identifier>'
           '<dc:identifier id="isbn">urn:isbn:9780000000002</dc:identifier>'
           "<dc:title>The Keeper's Year</dc:title>"
           '<dc:creator id="c1">Mara Lind</dc:creator><meta refines="#c1" property="role" scheme="marc:relators">aut</meta>'
           '<meta refines="#c1" property="file-as">Lind, Mara</meta>'
           '<dc:publisher>Harbour Press</dc:publisher><dc:date>2019-05-04</dc:date>'
           '<dc:subject>Lighthouses</dc:subject><dc:subject>Sea stories</dc:subject>'
           f'<dc:description>{META_DESCRIPTION}</dc:description>'
           '<dc:rights>Copyright 2019 Mara Lind</dc:rights>'
           '<dc:language>en</dc:language><meta property="dcterms:modified">2024-01-01T00:00:00Z</meta>'
           '</metadata><manifest>'
           '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
           '<item id="css" href="style.css" media-type="text/css"/>'
           '<item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/>'
           '</manifest><spine><itemref idref="ch1"/></spine></package>')
    write(path, [("content.opf", opf), ("style.css", "p { margin: 0 }"), ("nav.xhtml", xhtml("Contents", nav)),
                 ("ch1.xhtml", metadata_chapter())])


BOOKS = {"features-epub3": features_epub3, "tagsoup-epub2": tagsoup_epub2, "scripts": scripts,
         "long-100-chapters": long_book, "images-50": images_book, "webp-images": webp_book,
         "svg-drawings": svg_book, "object-fallback": object_book, "epub-switch": switch_book,
         "media-fallback": media_book, "picture-srcset": picture_book_srcset, "picture-spine": picture_spine,
         "svg-own-picture": svg_own_picture, "import-docs": import_docs, "table-cells": table_cells,
         "small-caps": small_caps, "metadata-epub2": metadata_epub2, "metadata-epub3": metadata_epub3}
# Made only when named.
LARGEST = {"long-3000-chapters": longest_book, "photos-100": photos_book, "epic-2000-pages": epic_book,
           "mathml-tables": mathml_book}


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(BOOKS)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        {**BOOKS, **LARGEST}[name](os.path.join(folder, name + ".epub"))


if __name__ == "__main__":
    main()
