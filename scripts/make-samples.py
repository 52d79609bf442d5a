#!/usr/bin/env python3
"""Writes the program's sample e-books into samples/books/.

The books are written for this project. The output is reproducible: the same
script gives byte-identical files (fixed timestamps and attributes, the
"mimetype" entry stored first and uncompressed, a cover drawn in code).

    python3 scripts/make-samples.py [OUTPUT_FOLDER]
"""

import os
import struct
import sys
import zipfile
import zlib
from html import escape

STAMP = (2021, 8, 31, 12, 0, 0)
MODIFIED = "2021-08-31T12:00:00Z"


# --- the cover ---------------------------------------------------------------

def png(width, height, pixel):
    """A truecolour PNG whose pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def cover(top, bottom, accent, shape):
    """A 240x360 cover: a vertical gradient, a frame and one drawn emblem."""
    width, height = 240, 360

    def mix(a, b, t):
        return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))

    def pixel(x, y):
        if 12 <= x < width - 12 and (12 <= y < 16 or height - 16 <= y < height - 12):
            return accent
        if 12 <= y < height - 12 and (12 <= x < 16 or width - 16 <= x < width - 12):
            return accent
        if shape(x - width / 2, y - height * 0.45):
            return accent
        return mix(top, bottom, y / (height - 1))

    return png(width, height, pixel)


def lighthouse(dx, dy):
    # A tapering tower with a lamp on top.
    if -10 <= dx <= 10 and -80 <= dy <= -62:
        return True
    half = 12 + (dy + 60) * 0.12
    return -60 <= dy <= 70 and abs(dx) <= half


def cup(dx, dy):
    # A cup: a bowl and a handle ring.
    bowl = -40 <= dx <= 30 and -10 <= dy <= 40 and (dy < 25 or abs(dx + 5) < 30 - (dy - 25))
    ring = 14 <= ((dx - 42) ** 2 + (dy - 10) ** 2) ** 0.5 <= 20
    return bowl or ring


def leaf(dx, dy):
    # A leaf: two overlapping discs make the blade, a line the stem.
    a = (dx - 20) ** 2 + dy ** 2 <= 50 ** 2
    b = (dx + 20) ** 2 + dy ** 2 <= 50 ** 2
    stem = abs(dx) <= 2 and 40 <= dy <= 80
    return (a and b) or stem


# --- the books ---------------------------------------------------------------

BOOKS = [
    {
        "file": "lighthouse-almanac.epub",
        "version": 3,
        "id": "urn:uuid:5c0f7a52-8a0e-4c4b-9d51-0b7f6a2e1c01",
        "title": "The Lighthouse Keeper's Almanac",
        "author": "Maren Tollefsby",
        "language": "en",
        "cover": cover((18, 40, 74), (120, 160, 200), (250, 214, 90), lighthouse),
        "chapters": [
            ("Spring", [
                "The first storm of the year arrives before the swallows do. Mend the "
                "shutters on the seaward side and count the lamp wicks twice.",
                "When the fog lifts at noon, walk the causeway and write down every buoy "
                "you can see. The log book is the only friend who never forgets.",
            ]),
            ("Summer", [
                "Long evenings make for lazy keepers. Light the lamp at the hour the tide "
                "table names, not at the hour the sky suggests.",
                "Visitors ask whether the loneliness is hard. Answer that the gulls are "
                "loud company and the ships say good night with their horns.",
            ]),
            ("Winter", [
                "Ice on the gallery rail means salt on the boots and sand on the steps. "
                "Keep a kettle on the stove: the relief boat may be a week late.",
            ]),
        ],
    },
    {
        "file": "cafe-stories.epub",
        "version": 2,
        "id": "urn:uuid:5c0f7a52-8a0e-4c4b-9d51-0b7f6a2e1c02",
        "title": "Café Stories – Geschichten aus dem Kaffeehaus",
        "author": "Zoë Łukasiewicz-Brandão",
        "language": "de",
        "cover": cover((92, 52, 30), (222, 190, 150), (250, 246, 236), cup),
        "chapters": [
            ("Der erste Gast", [
                "Um sieben Uhr öffnet Frau Grünwald die Tür, und der Duft von frisch "
                "gemahlenem Kaffee zieht über die Straße. Grüße, Küsse, Brötchen.",
                "Le premier client commande toujours la même chose : un café crème, "
                "un croissant et le journal d'hier. « Les nouvelles vieillissent bien », dit-il.",
            ]),
            ("Ξένοι στο τραπέζι", [
                "Δύο ταξιδιώτες κάθονται δίπλα στο παράθυρο και μοιράζονται έναν χάρτη. "
                "Ο καφές κρυώνει, η κουβέντα ζεσταίνεται.",
                "Вечером приходит старый музыкант, заказывает чай с лимоном и играет "
                "на скрипке, пока последние гости не уйдут домой.",
            ]),
            ("Feierabend", [
                "Die Stühle stehen auf den Tischen, die Kasse stimmt auf den Cent genau. "
                "Morgen beginnt alles von vorn — 5 € für zwei Tassen, wie immer.",
            ]),
        ],
    },
    {
        "file": "Garden Notes.epub",
        "version": 3,
        "id": "urn:uuid:5c0f7a52-8a0e-4c4b-9d51-0b7f6a2e1c03",
        "title": "Garden Notes",
        "author": "Ines Halvorsen",
        "language": "en",
        "cover": cover((34, 84, 40), (170, 210, 120), (240, 250, 220), leaf),
        "chapters": [
            ("Seeds", [
                "Sow radishes in rows a hand apart; they are ready before you have "
                "finished doubting them.",
                "Label everything. In June every seedling looks like every other seedling.",
            ]),
            ("Weeds", [
                "A weed is a plant whose virtues have not yet been discovered, or whose "
                "virtues are simply inconvenient on the onion bed.",
            ]),
            ("Harvest", [
                "Pick beans every second day. The more you pick, the more the plants "
                "insist on giving.",
                "Leave the last sunflower standing for the finches.",
            ]),
        ],
    },
]

CSS = """body { font-family: serif; margin: 1em; line-height: 1.4; }
h1 { font-size: 1.5em; text-align: center; margin: 1em 0; }
p { text-indent: 1.2em; margin: 0 0 0.4em 0; }
.cover { text-align: center; margin: 0; padding: 0; }
.cover img { max-width: 100%; max-height: 100%; }
"""

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
"""

XHTML2_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="{lang}">
"""

XHTML3_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" \
xml:lang="{lang}" lang="{lang}">
"""


def page(book, title, body):
    head = (XHTML3_HEAD if book["version"] == 3 else XHTML2_HEAD).format(lang=book["language"])
    return (head + "<head>\n  <title>" + escape(title) + "</title>\n"
            '  <link rel="stylesheet" type="text/css" href="style.css"/>\n</head>\n'
            "<body>\n" + body + "</body>\n</html>\n")


def chapter_page(book, number, chapter):
    title, paragraphs = chapter
    body = '  <h1 id="c{0}">{1}</h1>\n'.format(number, escape(title))
    body += "".join("  <p>" + escape(p) + "</p>\n" for p in paragraphs)
    return page(book, title, body)


def cover_page(book):
    body = ('  <div class="cover"><img src="cover.png" alt="' + escape(book["title"]) +
            '"/></div>\n')
    return page(book, book["title"], body)


def nav_page(book):
    items = "".join('      <li><a href="chapter{0}.xhtml">{1}</a></li>\n'.format(i + 1, escape(c[0]))
                    for i, c in enumerate(book["chapters"]))
    body = ('  <nav epub:type="toc" id="toc">\n    <h1>Contents</h1>\n    <ol>\n' + items +
            "    </ol>\n  </nav>\n")
    return page(book, "Contents", body)


def ncx(book):
    points = "".join(
        '    <navPoint id="np{0}" playOrder="{0}">\n'
        "      <navLabel><text>{1}</text></navLabel>\n"
        '      <content src="chapter{0}.xhtml"/>\n'
        "    </navPoint>\n".format(i + 1, escape(c[0])) for i, c in enumerate(book["chapters"]))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">\n'
            "  <head>\n"
            '    <meta name="dtb:uid" content="' + book["id"] + '"/>\n'
            '    <meta name="dtb:depth" content="1"/>\n'
            '    <meta name="dtb:totalPageCount" content="0"/>\n'
            '    <meta name="dtb:maxPageNumber" content="0"/>\n'
            "  </head>\n"
            "  <docTitle><text>" + escape(book["title"]) + "</text></docTitle>\n"
            "  <navMap>\n" + points + "  </navMap>\n</ncx>\n")


def opf(book):
    v3 = book["version"] == 3
    chapters = range(1, len(book["chapters"]) + 1)
    meta = ('    <dc:identifier id="bookid">' + book["id"] + "</dc:identifier>\n"
            "    <dc:title>" + escape(book["title"]) + "</dc:title>\n"
            "    <dc:creator>" + escape(book["author"]) + "</dc:creator>\n"
            "    <dc:language>" + book["language"] + "</dc:language>\n"
            "    <dc:date>2021-08-31</dc:date>\n"
            "    <dc:publisher>Vellumar sample library</dc:publisher>\n")
    if v3:
        meta += '    <meta property="dcterms:modified">' + MODIFIED + "</meta>\n"
    else:
        meta += '    <meta name="cover" content="cover-image"/>\n'
    manifest = ('    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>\n'
                '    <item id="css" href="style.css" media-type="text/css"/>\n'
                '    <item id="cover-image" href="cover.png" media-type="image/png"' +
                (' properties="cover-image"' if v3 else "") + "/>\n"
                '    <item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/>\n')
    if v3:
        manifest += ('    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml"'
                     ' properties="nav"/>\n')
    manifest += "".join('    <item id="chapter{0}" href="chapter{0}.xhtml" '
                        'media-type="application/xhtml+xml"/>\n'.format(i) for i in chapters)
    spine = '    <itemref idref="cover" linear="no"/>\n'
    if v3:
        spine += '    <itemref idref="nav"/>\n'
    spine += "".join('    <itemref idref="chapter{0}"/>\n'.format(i) for i in chapters)
    guide = ('  <guide>\n    <reference type="cover" title="Cover" href="cover.xhtml"/>\n'
             '    <reference type="text" title="Start" href="chapter1.xhtml"/>\n  </guide>\n')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<package xmlns="http://www.idpf.org/2007/opf" version="' +
            ("3.0" if v3 else "2.0") + '" unique-identifier="bookid">\n'
            '  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"' +
            ("" if v3 else ' xmlns:opf="http://www.idpf.org/2007/opf"') + ">\n" + meta +
            "  </metadata>\n  <manifest>\n" + manifest + "  </manifest>\n"
            '  <spine toc="ncx">\n' + spine + "  </spine>\n" + guide + "</package>\n")


def entry(name, compress):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.compress_type = compress
    info.create_system = 3
    info.external_attr = 0o100644 << 16
    return info


def write_book(book, folder):
    files = [("META-INF/container.xml", CONTAINER.encode()),
             ("OEBPS/content.opf", opf(book).encode()),
             ("OEBPS/toc.ncx", ncx(book).encode()),
             ("OEBPS/style.css", CSS.encode()),
             ("OEBPS/cover.png", book["cover"]),
             ("OEBPS/cover.xhtml", cover_page(book).encode())]
    if book["version"] == 3:
        files.append(("OEBPS/nav.xhtml", nav_page(book).encode()))
    for i, chapter in enumerate(book["chapters"]):
        files.append(("OEBPS/chapter{0}.xhtml".format(i + 1),
                      chapter_page(book, i + 1, chapter).encode()))
    path = os.path.join(folder, book["file"])
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(entry("mimetype", zipfile.ZIP_STORED), b"application/epub+zip")
        for name, data in files:
            archive.writestr(entry(name, zipfile.ZIP_DEFLATED), data, compresslevel=9)
    return path


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "samples", "books")
    os.makedirs(folder, exist_ok=True)
    for book in BOOKS:
        print(write_book(book, folder))


if __name__ == "__main__":
    main()
