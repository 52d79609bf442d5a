#include "lit/markup/PageEncoder.h"

#include <algorithm>

#include "lit/Bytes.h"
#include "lit/markup/TreeEncoder.h"
#include "lit/markup/Utf8.h"

namespace vellumar::lit {
namespace {

// Count of anchors, then per anchor its length in characters, its UTF-8 and
// the u32 offset of its tag, counts written as characters.
std::vector<std::uint8_t> anchorTable(const std::vector<Anchor>& anchors) {
    std::vector<std::uint8_t> out;
    std::string count;
    AppendUtf8(count,
               static_cast<std::uint32_t>(std::min<std::size_t>(anchors.size(), kMaxCodepoint)));
    PutText(out, count);
    for (const Anchor& a : anchors) {
        std::size_t characters = 0;
        const std::string clean = CleanUtf8(a.name, &characters);
        std::string length;
        AppendUtf8(length,
                   static_cast<std::uint32_t>(std::min<std::size_t>(characters, kMaxCodepoint)));
        PutText(out, length);
        PutText(out, clean);
        PutU32(out, a.offset);
    }
    return out;
}

}  // namespace

EncodedPage EncodePage(const book::Page& page, const book::ManifestIds& ids) {
    TreeEncoderOptions options;
    options.map = &HtmlTokenMap();
    options.ids = &ids;
    options.baseHref = page.href;
    options.styled = true;
    TreeEncoding tree = EncodeTree(page.root, options);

    EncodedPage out;
    // As bytes, so that the copy is one block move rather than a loop that
    // converts each char.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(tree.content.data());
    out.content.assign(bytes, bytes + tree.content.size());
    out.ahc = anchorTable(tree.anchors);
    PutU32(out.aht, 0);
    out.anchors = std::move(tree.anchors);
    out.pageBreaks = std::move(tree.pageBreaks);
    return out;
}

}  // namespace vellumar::lit
