#pragma once
// An EPUB 3 book with the features real books use (titles with refinements,
// a navigation document, a cover, a chapter in upper-case tag soup, notes
// out of the reading order, a stylesheet and pictures), for the reader's
// tests and the tests of reading and writing together.

#include <string>
#include <vector>

#include "ZipWriter.h"

namespace vellumar::epub::test {

// Stand-ins with the first bytes of a real picture.
extern const std::string kPng;
extern const std::string kJpeg;

// The book's files, with `extra` ones added.
std::vector<ZipItem> Epub3(std::vector<ZipItem> extra = {});

}  // namespace vellumar::epub::test
