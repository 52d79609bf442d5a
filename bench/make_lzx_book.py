#!/usr/bin/env python3
"""Writes the pages of a large generated book as one stream of XHTML files
joined end to end, the way a LIT writer hands them to the compressor: about
10 MB of varied markup (headings, paragraphs with inline styling, lists,
tables, notes with links). The same seed gives the same bytes.

usage: make_lzx_book.py [--seed N] [--size BYTES] OUTPUT
"""
import argparse
import random

SYLLABLES = ["ar", "en", "tho", "mi", "ra", "sel", "ve", "dun", "ka", "lor",
             "is", "um", "qua", "ber", "ith", "na", "go", "fel", "wy", "tes"]


def make_words(rng, count):
    words = set()
    while len(words) < count:
        words.add("".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))))
    words = sorted(words)
    rng.shuffle(words)
    return words


ZIPF = []


def sentence(rng, words):
    # Zipf's law: the word of rank r is used in proportion to 1/r.
    if not ZIPF:
        total = 0.0
        for rank in range(len(words)):
            total += 1.0 / (rank + 1)
            ZIPF.append(total)
    text = " ".join(rng.choices(words, cum_weights=ZIPF, k=rng.randint(5, 22)))
    return text[0].upper() + text[1:] + rng.choice([".", ".", ".", "?", "!", ";"])


def inline(rng, words):
    parts = []
    for _ in range(rng.randint(1, 6)):
        s = sentence(rng, words)
        roll = rng.random()
        if roll < 0.08:
            s = '<em>%s</em>' % s
        elif roll < 0.12:
            s = '<span class="%s">%s</span>' % (rng.choice(["smallcaps", "quote", "name"]), s)
        elif roll < 0.15:
            n = rng.randint(1, 400)
            s = '%s<a href="notes.xhtml#n%d" id="r%d" class="noteref">%d</a>' % (s, n, n, n)
        parts.append(s)
    return " ".join(parts)


def page(rng, words, chapter, blocks=(40, 160)):
    out = ['<?xml version="1.0" encoding="utf-8"?>\n',
           '<html xmlns="http://www.w3.org/1999/xhtml">\n<head>\n',
           '<title>Chapter %d</title>\n' % chapter,
           '<link rel="stylesheet" type="text/css" href="style.css"/>\n</head>\n<body>\n',
           '<div class="chapter" id="ch%03d">\n<h2 class="title">Chapter %d: %s</h2>\n'
           % (chapter, chapter, sentence(rng, words)[:-1])]
    for block in range(rng.randint(*blocks)):
        roll = rng.random()
        if roll < 0.78:
            cls = rng.choice(["", "", "", ' class="indent"', ' class="noindent"', ' class="first"'])
            out.append('<p%s>%s</p>\n' % (cls, inline(rng, words)))
        elif roll < 0.86:
            out.append('<h3 id="s%d-%d">%s</h3>\n' % (chapter, block, sentence(rng, words)[:-1]))
        elif roll < 0.93:
            items = "".join('  <li>%s</li>\n' % sentence(rng, words) for _ in range(rng.randint(2, 8)))
            out.append('<ul class="list">\n%s</ul>\n' % items)
        elif roll < 0.97:
            rows = "".join('<tr><td>%s</td><td class="num">%d</td><td>%.2f</td></tr>\n'
                           % (rng.choice(words), rng.randint(1, 99999), rng.random() * 1000)
                           for _ in range(rng.randint(2, 12)))
            out.append('<table class="data">\n%s</table>\n' % rows)
        else:
            out.append('<blockquote><p class="verse">%s<br/>%s</p></blockquote>\n'
                       % (sentence(rng, words), sentence(rng, words)))
    out.append('</div>\n</body>\n</html>\n')
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, default=10 * 1000 * 1000)
    parser.add_argument("output")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    words = make_words(rng, 6000)
    chunks, total, chapter = [], 0, 1
    while total < args.size:
        text = page(rng, words, chapter).encode("utf-8")
        chunks.append(text)
        total += len(text)
        chapter += 1
    with open(args.output, "wb") as f:
        f.write(b"".join(chunks)[:args.size])


if __name__ == "__main__":
    main()
