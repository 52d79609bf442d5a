#!/usr/bin/env python3
"""Writes a small, valid EPUB 2 book: deploy-make-epub.py OUTPUT TITLE CHAPTER-TEXT"""

import sys
import zipfile

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
"""

OPF = """<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="bookid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>{title}</dc:title>
    <dc:creator>Vellumar Tests</dc:creator>
    <dc:language>en</dc:language>
    <dc:identifier id="bookid">urn:uuid:5b1c7d0e-2f9a-4c53-9f0e-vellumar{n}</dc:identifier>
  </metadata>
  <manifest>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
    <item id="chapter1" href="chapter1.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine toc="ncx">
    <itemref idref="chapter1"/>
  </spine>
</package>
"""

NCX = """<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">
  <head><meta name="dtb:uid" content="urn:uuid:5b1c7d0e-2f9a-4c53-9f0e-vellumar{n}"/></head>
  <docTitle><text>{title}</text></docTitle>
  <navMap>
    <navPoint id="p1" playOrder="1"><navLabel><text>Chapter One</text></navLabel>
      <content src="chapter1.xhtml"/></navPoint>
  </navMap>
</ncx>
"""

CHAPTER = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head><title>Chapter One</title></head>
<body><h1>Chapter One</h1><p>{text}</p></body>
</html>
"""


def main(output, title, text):
    n = abs(hash(title)) % 10000
    with zipfile.ZipFile(output, "w") as book:
        # The mimetype entry comes first and uncompressed.
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        deflated = zipfile.ZIP_DEFLATED
        book.writestr("META-INF/container.xml", CONTAINER, deflated)
        book.writestr("OEBPS/content.opf", OPF.format(title=title, n=n), deflated)
        book.writestr("OEBPS/toc.ncx", NCX.format(title=title, n=n), deflated)
        book.writestr("OEBPS/chapter1.xhtml", CHAPTER.format(text=text), deflated)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(*sys.argv[1:])
