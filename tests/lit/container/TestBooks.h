#pragma once
// Books built for the container tests: a small one with every kind of item
// (pages with headings, lists, tables, links, images with a cover, text in
// several scripts), one whose page spans several LZX windows, one with
// hundreds of images so the directory needs its index chunk, and one with
// nothing in section 1.

#include <cstdint>
#include <string>
#include <vector>

#include "book/Book.h"

namespace vellumar::lit::test {

// A valid 1x1 GIF whose one colour comes from `seed` (so images differ).
std::vector<std::uint8_t> TinyGif(unsigned seed);

book::Book RichBook();
// RichBook plus a page of about `bytes` bytes of varied prose.
book::Book BookWithLargePage(std::size_t bytes);
book::Book BookWithManyImages(std::size_t images);
book::Book BookWithoutPages();

// The words of every text node of the book's pages, in order, separated by
// single spaces (what a plain-text export should hold).
std::string PlainWords(const book::Page& page);

}  // namespace vellumar::lit::test
