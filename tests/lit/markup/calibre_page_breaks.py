# Builds /pb1, /pb2 and /pb3 with calibre's LIT writer from pages described
# in JSON: [{"linear": bool, "offset": n, "breaks": [[offset, [parents]]]}] in
# spine order. Prints the three tables as hex in JSON.
# Usage: calibre-debug calibre_page_breaks.py pages.json
import json
import sys

from calibre.ebooks.lit.writer import LitWriter


class SpineItem:
    def __init__(self, page):
        self.linear = page['linear']
        self.offset = page['offset']
        self.page_breaks = [(offset, parents) for offset, parents in page['breaks']]


class Oeb:
    def __init__(self, pages):
        self.spine = [SpineItem(p) for p in pages]


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        pages = json.load(f)
    writer = LitWriter(None)
    writer._oeb = Oeb(pages)
    tables = {}
    writer._add_file = lambda name, data, secnum=0: tables.__setitem__(name[1:], data.hex())
    writer._build_page_breaks()
    json.dump(tables, sys.stdout)


main()
