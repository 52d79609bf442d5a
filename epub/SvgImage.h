#pragma once
// SVG drawings, which LIT readers do not show, rendered into PNG pictures by
// librsvg. The library is loaded only when a book has a drawing: linking it
// would add some 25 ms to every start of the converter.
//
// A drawing is a stranger's program for a renderer, so before librsvg sees
// it, every address in it is settled by us: its own fragments stay; pictures
// of the same book are put into it as data: URIs; data: pictures are kept
// when their headers claim no more than kMaxPicturePixels; anything else
// (files, the network, other data, stylesheet imports) is removed. librsvg is
// given no base location, so it could not load a file anyway. Each drawing is
// rendered in a child process with a CPU-time and a memory limit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/BookFiles.h"
#include "epub/Confined.h"

namespace vellumar::epub {

struct SvgLimits {
    ConfinedLimits perDrawing{5, 1024ULL << 20};
    double secondsPerBook = 15;  // all drawings of one book together
};

class SvgRenderer final {
  public:
    explicit SvgRenderer(BookFileSource files, SvgLimits limits = {});

    // The drawing, an SVG document that stands at `path` in the book (its
    // relative addresses start there), as a PNG picture on white, at its own
    // size in pixels (or its view box's, or 600 x 600 when it names neither),
    // scaled down to at most 4096 pixels a side.
    // Throws ProblemError: Declined when librsvg is not installed or the
    // drawing does not render; Unsafe when it holds a picture over the pixel
    // limit or needs more time or memory than a drawing may have (such a book
    // would cost any other converter as much).
    std::vector<std::uint8_t> Render(std::string_view svg, const std::string& path);

  private:
    BookFileSource m_files;
    SvgLimits m_limits;
    double m_secondsLeft;
};

}  // namespace vellumar::epub
