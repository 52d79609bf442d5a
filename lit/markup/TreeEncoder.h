#pragma once
// The tree walk shared by pages and /meta: a Node tree in the token form.
// Pages are "styled": their ElementStyle facts decide block flags, preserved
// white space and page breaks. The metadata tree has no styles.

#include <string>
#include <string_view>
#include <vector>

#include "book/Book.h"
#include "book/ManifestIds.h"
#include "lit/markup/PageEncoder.h"
#include "lit/markup/TokenMap.h"

namespace vellumar::lit {

struct TreeEncoding {
    std::string content;
    std::vector<Anchor> anchors;
    std::vector<PageBreak> pageBreaks;
};

struct TreeEncoderOptions {
    const TokenMap* map = nullptr;
    const book::ManifestIds* ids = nullptr;
    std::string_view baseHref;  // links resolve against it; empty: from the root
    bool styled = false;
};

TreeEncoding EncodeTree(const book::Node& root, const TreeEncoderOptions& options);

}  // namespace vellumar::lit
