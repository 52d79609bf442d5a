/*
 * Builds deterministic test inputs: every generator seeds its own std::mt19937, so the same
 * arguments always give the same bytes on every run and platform. Markup and Noise are the two
 * base kinds of content. Mixed and AlignedOffsets are built on top of them: Mixed alternates the
 * two, and AlignedOffsets repeats earlier noise at chosen offsets. StandardSamples gathers these
 * at sizes around frame and window edges for the round-trip suite. Slice copies one sub-range so a
 * single window's decode can be compared with the input.
 */
#include "tests/lit/lzx/LzxSamples.h"

#include "lit/lzx/Lzx.h"

#include <algorithm>
#include <array>
#include <random>

namespace vellumar::lit::test {

Bytes Markup(std::size_t size, std::uint32_t seed) {
    static constexpr std::array<const char*, 12> kSyllables{"ar", "en",  "tho", "mi",  "ra", "sel",
                                                            "ve", "dun", "ka",  "lor", "is", "um"};
    static constexpr std::array<const char*, 5> kOpen{"<p>", "<p class=\"indent\">", "<h3>", "<li>",
                                                      "<blockquote><p>"};
    static constexpr std::array<const char*, 5> kClose{"</p>\n", "</p>\n", "</h3>\n", "</li>\n",
                                                       "</p></blockquote>\n"};
    // Building the vocabulary uses draws from rng before any text is made, so changing the 400
    // words or the syllable counts changes the whole output for a given seed.
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        // Each word has 1 to 4 syllables.
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k) {
            w += kSyllables[rng() % kSyllables.size()];
        }
        words.push_back(w);
    }
    std::string text;
    // Whole paragraphs are appended until the text reaches size, so it usually overshoots; the
    // return trims it. A size of 0 never enters the loop and gives an empty result.
    while (text.size() < size) {
        const std::size_t tag = rng() % kOpen.size();
        text += kOpen[tag];
        // Each paragraph holds 4 to 33 words.
        for (int k = 0, n = 4 + static_cast<int>(rng() % 30); k < n; ++k) {
            // Skewed towards the first words, as in real prose.
            const std::size_t index =
                std::min<std::size_t>(words.size() - 1, (rng() % 64) * (rng() % 64) / 8);
            // The index is (0..63) * (0..63) / 8, which ranges over 0..496, and min clamps it to
            // 399; for example 63 * 63 / 8 = 496 picks the last word, while most products land
            // low.
            text += words[index];
            // The last word of a paragraph takes a full stop and every other word a space.
            text += k + 1 == n ? "." : " ";
        }
        if (rng() % 7 == 0) {
            text += "<a href=\"notes.xhtml#n" + std::to_string(rng() % 500) + "\">*</a>";
        }
        text += kClose[tag];
    }
    // The text is at least size long here, so the cut stays in range.
    return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) {
        // Only the low 8 bits of each 32-bit draw are kept.
        b = static_cast<std::uint8_t>(rng());
    }
    return out;
}

Bytes Run(std::size_t size, std::uint8_t value) {
    return Bytes(size, value);
}

Bytes Mixed(std::size_t size, std::size_t stretch) {
    // Both sources use seed 7 at full size, and byte i comes from one or the other at the same
    // position: with a stretch of 3000, bytes 0..2999 are markup and 3000..5999 are noise.
    const Bytes text = Markup(size, 7);
    const Bytes noise = Noise(size, 7);
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = (i / stretch) % 2 == 0 ? text[i] : noise[i];
    }
    return out;
}

Bytes AlignedOffsets(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Up to 4096 bytes of plain noise give the matches something to copy; below that size the loop
    // never runs.
    Bytes out = Noise(std::min<std::size_t>(size, 4096), seed);
    while (out.size() < size) {
        // An offset of 8k + 6 is 8k + 8 once formatted: its three low bits
        // are always zero, which an aligned-offset tree codes in one bit.
        const std::size_t reach = std::min<std::size_t>(out.size(), 30000);
        // From here on out.size() is at least 4096, so reach / 8 - 2 is at least 510. With reach
        // 4096 the offset runs from 8 * 2 + 6 = 22 to 8 * 511 + 6 = 4094, so from always stays at
        // or above 0.
        const std::size_t offset = 8 * (2 + rng() % (reach / 8 - 2)) + 6;
        const std::size_t from = out.size() - offset;
        // The offset can be as small as 22, under the 24 bytes copied, so the copy may overlap its
        // own output and repeat bytes, as an LZ match does.
        for (std::size_t k = 0; k < 24; ++k) {
            out.push_back(out[from + k]);
        }
        out.push_back(static_cast<std::uint8_t>(rng()));  // ends the match
    }
    // The last round can overshoot size by up to 25 bytes, which resize trims.
    out.resize(size);
    return out;
}

std::vector<Sample> StandardSamples() {
    constexpr std::size_t frame = kLzxFrameSize;
    constexpr std::size_t window = kLzxFrameSize * kLzxFramesPerReset;
    return {
        {"OneByte", Bytes{'x'}},
        {"TwoBytes", Bytes{'a', 'a'}},
        {"ShortText", Markup(300)},
        {"OneFrame", Markup(frame)},
        {"FramePlusOne", Markup(frame + 1)},
        {"OneWindow", Markup(window)},
        {"WindowsAndPartial", Markup(3 * window + 12345)},
        {"Noise", Noise(window + 3 * frame + 7)},
        {"LongRun", Run(2 * window + 99, 'a')},
        {"Zeros", Run(frame - 1, 0)},
        // Stretches of a frame: whole frames of noise go into stored blocks.
        {"MixedFrames", Mixed(2 * window + 5, frame)},
        // Short stretches: noise inside compressed blocks.
        {"MixedShort", Mixed(window + 777, 3000)},
        {"AlignedOffsets", AlignedOffsets(window + 2 * frame + 11)},
    };
}

Bytes Slice(std::span<const std::uint8_t> data, std::size_t offset, std::size_t size) {
    // std::span::subspan requires offset + size to lie within data, so callers clamp size first,
    // as the round-trip loops do with std::min.
    const auto sub = data.subspan(offset, size);
    return Bytes(sub.begin(), sub.end());
}

}  // namespace vellumar::lit::test
