/*
 * Builds the file list of an EPUB 3 test book with the features real books use, shared by several
 * tests. Fixed texts supply the package document, the navigation document, a cover page, a chapter
 * that is not well-formed XML and a notes page. A stylesheet and three pictures are added
 * alongside them. Epub3 lists these files, appends the caller's extra items and passes everything
 * to MinimalEpub with an empty page body. Other tests pass MinimalEpub a content.opf of their own
 * in the same way.
 */
#include "Epub3Book.h"

namespace vellumar::epub::test {

// Lengths are given so the leading bytes are taken exactly as written; the rest of each value is
// plain text.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "rest of a jpeg";

namespace {

// The subtitle is listed before the main title, and only the title-type refinements tell which is
// which. unique-identifier picks the second of two identifiers. The two creators differ only by
// their refined role. "unused" is in the manifest but linked from nowhere. The notes are in the
// spine with linear="no".
constexpr const char* kOpf3 = R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="isbn">978-0-00-000000-0</dc:identifier>
    <dc:identifier id="uid">urn:uuid:abc</dc:identifier>
    <dc:title id="sub">A Subtitle</dc:title>
    <dc:title id="main">Το Βιβλίο</dc:title>
    <meta refines="#main" property="title-type">main</meta>
    <meta refines="#sub" property="title-type">subtitle</meta>
    <dc:creator id="c1">Ana Autora</dc:creator>
    <meta refines="#c1" property="role" scheme="marc:relators">aut</meta>
    <dc:creator id="c2">Ed Itor</dc:creator>
    <meta refines="#c2" property="role" scheme="marc:relators">edt</meta>
    <dc:language>el</dc:language>
  </metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="cov" href="images/cover.jpg" media-type="image/jpeg" properties="cover-image"/>
    <item id="pic" href="images/pic.png" media-type="image/png"/>
    <item id="unused" href="images/unused.png" media-type="image/png"/>
    <item id="css" href="style.css" media-type="text/css"/>
    <item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/>
    <item id="ch1" href="text/ch1.xhtml" media-type="application/xhtml+xml"/>
    <item id="notes" href="text/notes.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine>
    <itemref idref="cover"/><itemref idref="ch1"/><itemref idref="notes" linear="no"/>
  </spine>
</package>)";

// "Chapter   One" has runs of spaces, and "#s2" points at the chapter's p with id s2. "Back" is a
// span with no link whose child entry does link. The landmarks name the body matter and the cover.
constexpr const char* kNav = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol>
  <li><a href="text/ch1.xhtml">Chapter   One</a>
    <ol><li><a href="text/ch1.xhtml#s2">Second Half</a></li></ol></li>
  <li><span>Back</span><ol><li><a href="text/notes.xhtml">Notes</a></li></ol></li>
</ol></nav>
<nav epub:type="landmarks"><ol>
  <li><a epub:type="bodymatter" href="text/ch1.xhtml">Start</a></li>
  <li><a epub:type="cover" href="cover.xhtml">Cover</a></li>
</ol></nav></body></html>)";

// The cover page draws cover.jpg through an SVG image with an xlink:href, the same file the
// manifest marks as the cover image.
constexpr const char* kCover = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Cover</title></head><body>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
  viewBox="0 0 10 10"><image width="10" height="10" xlink:href="images/cover.jpg"/></svg>
</body></html>)";

// Not well-formed: an HTML entity, unclosed paragraphs, upper-case tags.
constexpr const char* kChapter = R"page(<html><head><title>One</title>
<link rel="stylesheet" href="../style.css"/>
<style>.shout { text-transform: uppercase }</style>
<script>alert("no")</script></head>
<BODY onload="run()"><h1 class="chapter">One</h1>
<P>First&nbsp;paragraph <span class="shout">loud words</span>
<p id="s2">Second <img src="../images/pic.png" alt="pic"/>
<pre>  kept   space</pre>
</BODY></html>)page";

// Unlike the chapter, the notes page is well-formed XHTML.
constexpr const char* kNotes = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Notes</title></head>
<body><p>A note.</p></body></html>)";

}  // namespace

// Extra items are taken by value so they can be moved into the list.
std::vector<ZipItem> Epub3(std::vector<ZipItem> extra) {
    return MinimalEpub("", [&] {
        std::vector<ZipItem> items = {
            {"OEBPS/content.opf", kOpf3},
            {"OEBPS/nav.xhtml", kNav},
            {"OEBPS/cover.xhtml", kCover},
            {"OEBPS/text/ch1.xhtml", kChapter},
            {"OEBPS/text/notes.xhtml", kNotes},
            {"OEBPS/style.css", ".chapter { page-break-before: always }"},
            {"OEBPS/images/cover.jpg", kJpeg},
            {"OEBPS/images/pic.png", kPng},
            {"OEBPS/images/unused.png", kPng},
        };
        // Extra items go after the book's own, in the order given.
        for (ZipItem& item : extra) {
            items.push_back(std::move(item));
        }
        return items;
    }());
}

}  // namespace vellumar::epub::test
