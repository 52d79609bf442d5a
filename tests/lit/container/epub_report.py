"""Prints what the container tests check in an EPUB calibre made from a LIT
file: the SHA-1 of every image, every internal link with whether its target
file and fragment exist, and the titles of the table of contents in order, and the book's languages."""
import hashlib
import posixpath
import re
import sys
import zipfile
from urllib.parse import unquote, urldefrag
from xml.etree import ElementTree

XHTML = '{http://www.w3.org/1999/xhtml}'
NCX = '{http://www.daisy.org/z3986/2005/ncx/}'

book = zipfile.ZipFile(sys.argv[1])
names = set(book.namelist())
ids = {}
pages = [n for n in names if n.endswith(('.html', '.xhtml', '.htm'))]
for name in pages:
    tree = ElementTree.fromstring(book.read(name))
    ids[name] = {e.get('id') for e in tree.iter() if e.get('id')} | \
                {e.get('name') for e in tree.iter() if e.get('name')}
for name in sorted(names):
    if re.search(r'\.(gif|png|jpe?g)$', name, re.I):
        print('image', hashlib.sha1(book.read(name)).hexdigest())
for name in sorted(pages):
    tree = ElementTree.fromstring(book.read(name))
    for a in tree.iter(XHTML + 'a'):
        href = a.get('href')
        if not href or ':' in href:
            continue
        path, fragment = urldefrag(href)
        target = posixpath.normpath(posixpath.join(posixpath.dirname(name), unquote(path))) if path else name
        ok = target in ids and (not fragment or fragment in ids[target])
        print('link', 'ok' if ok else 'broken', ''.join(a.itertext()).strip(), '->', href)
for opf in [n for n in names if n.endswith('.opf')]:
    for element in ElementTree.fromstring(book.read(opf)).iter('{http://purl.org/dc/elements/1.1/}language'):
        print('language', (element.text or '').strip())
ncx = [n for n in names if n.endswith('.ncx')]
if ncx:
    tree = ElementTree.fromstring(book.read(ncx[0]))
    for point in tree.iter(NCX + 'navPoint'):
        label = point.find(NCX + 'navLabel/' + NCX + 'text')
        print('toc', (label.text or '').strip())
