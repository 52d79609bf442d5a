// Element and attribute numbers of the package metadata in /meta. Attributes
// whose names start with "%" are the reader's own (written "ms--" in markup).
#include "lit/markup/TokenMap.h"

namespace vellumar::lit {
namespace {

// Numbers 4 to 15 are not used. Names match exactly as written, including the "dc:" prefix and the
// case.
constexpr TokenName kTags[] = {
    {1, "package"},         {2, "dc:Title"},    {3, "dc:Creator"},      {16, "manifest"},
    {17, "item"},           {18, "spine"},      {19, "itemref"},        {20, "metadata"},
    {21, "dc-metadata"},    {22, "dc:Subject"}, {23, "dc:Description"}, {24, "dc:Publisher"},
    {25, "dc:Contributor"}, {26, "dc:Date"},    {27, "dc:Type"},        {28, "dc:Format"},
    {29, "dc:Identifier"},  {30, "dc:Source"},  {31, "dc:Language"},    {32, "dc:Relation"},
    {33, "dc:Coverage"},    {34, "dc:Rights"},  {35, "x-metadata"},     {36, "meta"},
    {37, "tours"},          {38, "tour"},       {39, "site"},           {40, "guide"},
    {41, "reference"},
};

// Both 0x0001 and 0x0007 decode to "href", so the decoder treats either number as a link.
constexpr TokenName kAttributes[] = {
    {0x0001, "href"},
    {0x0002, "%never-used"},
    {0x0003, "%guid"},
    {0x0004, "%minimum_level"},
    {0x0005, "%attr5"},
    {0x0006, "id"},
    {0x0007, "href"},
    {0x0008, "media-type"},
    {0x0009, "fallback"},
    {0x000a, "idref"},
    {0x000b, "xmlns:dc"},
    {0x000c, "xmlns:oebpackage"},
    {0x000d, "role"},
    {0x000e, "file-as"},
    {0x000f, "event"},
    {0x0010, "scheme"},
    {0x0011, "title"},
    {0x0012, "type"},
    {0x0013, "unique-identifier"},
    {0x0014, "name"},
    {0x0015, "content"},
    {0x0016, "xml:lang"},
};

}  // namespace

const TokenMap& OpfTokenMap() {
    // Built once, on the first call, as a function-local static, and shared by the encoder and the
    // decoder from then on.
    static const TokenMap map(kTags, kAttributes, {});
    return map;
}

}  // namespace vellumar::lit
