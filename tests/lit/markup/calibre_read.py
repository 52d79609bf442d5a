# Reads token-form bytes the way calibre's LIT reader does and reports what
# it found as JSON, for the end-to-end tests.
# Usage: calibre-debug calibre_read.py meta|page bytes.bin manifest.json [page-href]
# manifest.json maps manifest ids to book hrefs.
import json
import sys

from lxml import etree

from calibre.ebooks.lit.maps import HTML_MAP, OPF_MAP
from calibre.ebooks.lit.reader import ManifestItem, UnBinary

XHTML = '{http://www.w3.org/1999/xhtml}'
DC = '{http://purl.org/dc/elements/1.1/}'


def main():
    mode, data_path, manifest_path = sys.argv[1:4]
    page_href = sys.argv[4] if mode == 'page' else 'content.opf'
    with open(data_path, 'rb') as f:
        raw = f.read()
    with open(manifest_path, encoding='utf-8') as f:
        ids = json.load(f)
    manifest = {id: ManifestItem(href, id, 'application/xhtml+xml', 0, '/', 'spine') for id, href in ids.items()}
    text = UnBinary(raw, page_href, manifest, OPF_MAP if mode == 'meta' else HTML_MAP).unicode_representation
    root = etree.fromstring(text.encode('utf-8'))
    if mode == 'page':
        links = [[a.get('href'), ''.join(a.itertext())] for a in root.iter(XHTML + 'a') if a.get('href')]
        json.dump({'links': links, 'title': ''.join(root.find(XHTML + 'head').find(XHTML + 'title').itertext())}, sys.stdout)
        return
    dc = root.find('metadata').find('dc-metadata')
    json.dump({
        'unique_identifier': root.get('unique-identifier'),
        'title': dc.findtext(DC + 'Title'),
        'creators': [c.text for c in dc.findall(DC + 'Creator')],
        'sort_names': [c.get('file-as', '') for c in dc.findall(DC + 'Creator')],
        'subjects': [s.text for s in dc.findall(DC + 'Subject')],
        'rights': dc.findtext(DC + 'Rights'),
        'identifiers': [[i.get('scheme', ''), i.text] for i in dc.findall(DC + 'Identifier')],
        'language': dc.findtext(DC + 'Language'),
        'identifier': dc.findtext(DC + 'Identifier'),
        'items': [[i.get('id'), i.get('href'), i.get('media-type')] for i in root.find('manifest')],
        'spine': [i.get('idref') for i in root.find('spine')],
        'sites': [[s.get('title'), s.get('href')] for s in root.find('tours').find('tour')],
        'guide': [[r.get('type'), r.get('href'), r.get('title')] for r in root.find('guide')],
    }, sys.stdout)


main()
