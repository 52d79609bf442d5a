// Our compressor through our decoder: whole streams, each window on its own
// from its recorded offset (as a LIT reader restarts), and the frame offsets.
#include "lit/lzx/Lzx.h"
#include "tests/lit/lzx/LzxSamples.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellumar::lit {
namespace {

using test::Bytes;

constexpr std::size_t kWindow = kLzxFrameSize * kLzxFramesPerReset;

Bytes DecodeOrFail(std::span<const std::uint8_t> stream, std::size_t size) {
    auto result = DecompressLzx(stream, size);
    if (!result) {
        ADD_FAILURE() << result.Error().reason;
        return {};
    }
    return std::move(result.Value());
}

class RoundTrip : public ::testing::TestWithParam<test::Sample> {};

TEST_P(RoundTrip, DecodesWholeAndWindowByWindow) {
    const Bytes& input = GetParam().data;
    const LzxStream stream = CompressLzx(input);

    EXPECT_EQ(DecodeOrFail(stream.bytes, input.size()), input);

    const std::size_t frames = (input.size() + kLzxFrameSize - 1) / kLzxFrameSize;
    ASSERT_EQ(stream.frameOffsets.size(), frames);
    EXPECT_EQ(stream.frameOffsets[0], 0u);
    EXPECT_TRUE(std::is_sorted(stream.frameOffsets.begin(), stream.frameOffsets.end()));
    EXPECT_LT(stream.frameOffsets.back(), stream.bytes.size());

    for (std::size_t start = 0, frame = 0; start < input.size();
         start += kWindow, frame += kLzxFramesPerReset) {
        const std::size_t from = stream.frameOffsets[frame];
        const std::size_t to = frame + kLzxFramesPerReset < frames
                                   ? stream.frameOffsets[frame + kLzxFramesPerReset]
                                   : stream.bytes.size();
        const std::size_t size = std::min(kWindow, input.size() - start);
        EXPECT_EQ(DecodeOrFail(std::span(stream.bytes).subspan(from, to - from), size),
                  test::Slice(input, start, size))
            << "window at " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, RoundTrip, ::testing::ValuesIn(test::StandardSamples()),
                         [](const auto& param) { return param.param.name; });

TEST(Compressor, EmptyInputIsAnEmptyStream) {
    const LzxStream stream = CompressLzx({});
    EXPECT_TRUE(stream.bytes.empty());
    EXPECT_TRUE(stream.frameOffsets.empty());
    EXPECT_EQ(DecodeOrFail({}, 0), Bytes{});
}

TEST(Compressor, SameStreamWhateverTheThreadCount) {
    const Bytes input = test::Mixed(5 * kWindow + 1000, 20000);
    const LzxStream one = CompressLzx(input, 1);
    const LzxStream two = CompressLzx(input, 2);
    const LzxStream all = CompressLzx(input, 0);
    EXPECT_EQ(one.bytes, two.bytes);
    EXPECT_EQ(one.bytes, all.bytes);
    EXPECT_EQ(one.frameOffsets, two.frameOffsets);
}

// Handed over in pieces of every size (one byte, pieces that straddle a
// window, more than a window at once), on the caller's thread or beside it,
// the stream is the one CompressLzx makes of the whole.
TEST(Compressor, PiecemealStreamIsTheWholeOnesStream) {
    const Bytes input = test::Mixed(5 * kWindow + 1000, 20000);
    const LzxStream whole = CompressLzx(input, 1);
    for (const bool background : {false, true}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7919}, kWindow + 3}) {
            IncrementalLzx compressor(background);
            for (std::size_t at = 0; at < input.size(); at += piece) {
                compressor.Append(test::Slice(input, at, std::min(piece, input.size() - at)));
            }
            EXPECT_EQ(compressor.Size(), input.size());
            const LzxStream stream = compressor.Finish();
            EXPECT_EQ(stream.bytes, whole.bytes) << "pieces of " << piece << ", " << background;
            EXPECT_EQ(stream.frameOffsets, whole.frameOffsets);
        }
    }
    IncrementalLzx nothing;
    EXPECT_TRUE(nothing.Finish().bytes.empty());
}

TEST(Compressor, SizeFollowsTheContent) {
    // Markup shrinks to well under half; noise goes into stored blocks and
    // grows only by their headers and the frame padding.
    const Bytes text = test::Markup(3 * kWindow);
    EXPECT_LT(CompressLzx(text).bytes.size(), text.size() / 3);
    const Bytes noise = test::Noise(3 * kWindow);
    EXPECT_LT(CompressLzx(noise).bytes.size(), noise.size() + 3 * 64);
    const Bytes run = test::Run(3 * kWindow, 'z');
    EXPECT_LT(CompressLzx(run).bytes.size(), 3 * 400u);
}

// The block type in the first header of a window's stream: after the one bit
// for call translation come three bits of type, top bit first.
unsigned FirstBlockType(std::span<const std::uint8_t> stream) {
    const unsigned word = stream[0] | stream[1] << 8;
    return (word >> 12) & 7;
}

TEST(Compressor, PicksTheBlockTypeThatCodesSmallest) {
    constexpr unsigned kVerbatim = 1;
    constexpr unsigned kAligned = 2;
    constexpr unsigned kStored = 3;
    struct Case {
        const char* name;
        Bytes input;
        unsigned type;
    };
    const Case cases[] = {
        {"markup", test::Markup(kWindow), kVerbatim},
        {"offsets sharing their low bits", test::AlignedOffsets(kWindow), kAligned},
        {"noise", test::Noise(kWindow), kStored},
    };
    for (const Case& c : cases) {
        const LzxStream stream = CompressLzx(c.input);
        ASSERT_GE(stream.bytes.size(), 2u) << c.name;
        EXPECT_EQ(FirstBlockType(stream.bytes), c.type) << c.name;
        EXPECT_EQ(DecodeOrFail(stream.bytes, c.input.size()), c.input) << c.name;
    }
}

}  // namespace
}  // namespace vellumar::lit
