# Runs calibre's own LIT token writer over a page described in JSON and
# prints what it wrote, so that the tests can hold our encoder against it.
# Usage: calibre-debug calibre_rebinary.py page.json
# The JSON: {"href": ..., "manifest": {href: id}, "root": node}; a node is
# {"name", "attributes": [[name, value]], "style": {...}, "children": [...]}
# or {"text": ...}.
import json
import sys

from lxml import etree

import calibre.ebooks.lit.writer as writer
from calibre.ebooks.oeb.base import OEBBook, XHTML_NS, XML_NS
from calibre.utils.logging import Log

STYLES = {}


class GivenStyles:
    def __init__(self, *args, **kwargs):
        pass

    def style(self, elem):
        return STYLES[elem]


def qualified(name):
    if name.startswith('xml:'):
        return '{%s}%s' % (XML_NS, name[4:])
    return name


def build(node, parent):
    if parent is None:
        elem = etree.Element('{%s}%s' % (XHTML_NS, node['name']), nsmap={None: XHTML_NS})
    else:
        elem = etree.SubElement(parent, '{%s}%s' % (XHTML_NS, node['name']))
    for name, value in node.get('attributes', []):
        elem.set(qualified(name), value)
    style = node.get('style', {})
    STYLES[elem] = {
        'display': 'block' if style.get('block') else 'inline',
        'page-break-before': 'always' if style.get('pageBreakBefore') else 'auto',
        'page-break-after': 'always' if style.get('pageBreakAfter') else 'auto',
        'white-space': 'pre' if style.get('preserveSpace') else 'normal',
    }
    last = None
    for child in node.get('children', []):
        if 'text' in child:
            if last is None:
                elem.text = (elem.text or '') + child['text']
            else:
                last.tail = (last.tail or '') + child['text']
        else:
            last = build(child, elem)
    return elem


def main():
    with open(sys.argv[-1], encoding='utf-8') as f:
        page = json.load(f)
    writer.Stylizer = GivenStyles
    log = Log()
    oeb = OEBBook(log, html_preprocessor=None)
    root = build(page['root'], None)
    item = None
    for href, id in page['manifest'].items():
        added = oeb.manifest.add(id, href, 'application/xhtml+xml', data=root if href == page['href'] else None)
        if href == page['href']:
            item = added
    rebin = writer.ReBinary(root, item, oeb, None, map=writer.HTML_MAP)
    json.dump({
        'content': rebin.content.hex(),
        'ahc': rebin.ahc.hex(),
        'aht': rebin.aht.hex(),
        'breaks': [[offset, parents] for offset, parents in rebin.page_breaks],
    }, sys.stdout)


main()
