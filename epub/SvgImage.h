#pragma once
// SVG drawings, which LIT readers do not show, rendered into PNG pictures by
// librsvg. The library is loaded only when a book has a drawing: linking it
// would add some 25 ms to every start of the converter.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumar::epub {

// The drawing as a PNG picture on white, at its own size in pixels (or its
// view box's, or 600 x 600 when it names neither), scaled down to at most
// 4096 pixels a side. nullopt when librsvg is not installed or the drawing
// does not render. The drawing is given no place to load files from, so it
// cannot reach outside itself.
std::optional<std::vector<std::uint8_t>> SvgToPng(std::string_view svg);

}  // namespace vellumar::epub
