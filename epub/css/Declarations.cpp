/*
 * Turns a declaration block into Declaration records for the six properties the cascade knows.
 * ParseDeclarations splits the block at top-level ';' through ForEachPart, so a ';' inside a
 * string or brackets does not split it. Each piece goes to ParseDeclaration. It lowercases the
 * name and value, strips a "!important" and maps the value to a small code for its property.
 * Unknown properties and values give no declaration at all, so they never override anything in the
 * cascade.
 */
#include "epub/css/Declarations.h"

#include <optional>
#include <string>

#include "base/AsciiCase.h"
#include "epub/Styles.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub::css {

namespace {

std::optional<Declaration> ParseDeclaration(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // The split is at the first ':', so a value may itself hold colons.
    const std::string name = ascii::Lowered(Trimmed(text.substr(0, colon)));
    std::string value = ascii::Lowered(Trimmed(text.substr(colon + 1)));
    bool important = false;
    // Text after the first '!' must trim to "important" to set the flag. Either way the value is
    // cut there, so "block ! important" gives "block" with the flag set.
    if (const std::size_t bang = value.find('!'); bang != std::string::npos) {
        important = Trimmed(std::string_view(value).substr(bang + 1)) == "important";
        value = std::string(Trimmed(std::string_view(value).substr(0, bang)));
    }
    auto make = [important](Property p, unsigned v) {
        return Declaration{p, static_cast<std::uint8_t>(v), important};
    };
    if (name == "display") {
        // "inherit" and an empty value give no declaration. The element then gets the block
        // default for its name, not its parent's display.
        if (value == "inherit" || value.empty()) {
            return std::nullopt;
        }
        // Only these values count as inline. Every other value, "none" and "flex" included, gives
        // block.
        const bool inlineLike = value == "inline" || value.starts_with("inline-") ||
                                value == "initial" || value == "ruby" || value == "contents";
        return make(Property::Block, inlineLike ? 0 : 1);
    }
    if (name == "page-break-before" || name == "break-before" || name == "page-break-after" ||
        name == "break-after") {
        // Any other value, such as "auto" or "avoid", gives 0. That still overrides a break set by
        // a lower-ranked rule.
        const bool breaks = value == "always" || value == "left" || value == "right" ||
                            value == "page" || value == "recto" || value == "verso";
        // The old and the new property names share one code, chosen by the name's ending.
        const bool before = name.ends_with("before");
        return make(before ? Property::BreakBefore : Property::BreakAfter, breaks ? 1 : 0);
    }
    if (name == "white-space") {
        if (value == "inherit" || value.empty()) {
            return std::nullopt;
        }
        // Values such as "nowrap", "normal" and "pre-line" give 0, which collapses white space.
        return make(Property::Preserve,
                    value == "pre" || value == "pre-wrap" || value == "break-spaces" ? 1 : 0);
    }
    if (name == "text-transform") {
        TextTransform t = TextTransform::None;
        if (value == "uppercase") {
            t = TextTransform::Uppercase;
        } else if (value == "lowercase") {
            t = TextTransform::Lowercase;
        } else if (value == "capitalize") {
            t = TextTransform::Capitalize;
        } else if (value != "none" && value != "initial") {
            return std::nullopt;
        }
        return make(Property::Transform, static_cast<unsigned>(t));
    }
    if (name == "font-variant" || name == "font-variant-caps") {
        // The shorthand may list other variants beside the caps one.
        SmallCaps caps = SmallCaps::None;
        bool known = value == "normal" || value == "none" || value == "initial";
        // The value is split at spaces, and the last caps word wins. "oldstyle-nums small-caps"
        // gives LowerCase, while "oldstyle-nums" alone is unknown and yields nothing.
        ForEachPart(value, ' ', [&](std::string_view part) {
            const std::string_view word = Trimmed(part);
            if (word == "small-caps") {
                caps = SmallCaps::LowerCase;
                known = true;
            } else if (word == "all-small-caps") {
                caps = SmallCaps::AllLetters;
                known = true;
            }
            return true;
        });
        if (!known) {
            return std::nullopt;
        }
        return make(Property::SmallCaps, static_cast<unsigned>(caps));
    }
    return std::nullopt;
}

}  // namespace

// Declarations stay in block order, which the cascade's tie rule needs so that the later one wins.
std::vector<Declaration> ParseDeclarations(std::string_view block) {
    std::vector<Declaration> out;
    ForEachPart(block, ';', [&out](std::string_view part) {
        if (auto d = ParseDeclaration(part)) {
            out.push_back(*d);
        }
        return true;
    });
    return out;
}

}  // namespace vellumar::epub::css
