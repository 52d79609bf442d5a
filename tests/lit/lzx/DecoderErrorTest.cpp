// The decoder on streams that are damaged or break the format's rules: an
// LzxError saying why, never a crash, a hang or output past its size.
#include "lit/lzx/Lzx.h"
#include "tests/lit/lzx/LzxSamples.h"
#include "tests/lit/lzx/LzxStreamBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace vellumar::lit {
namespace {

using test::Bytes;
using test::LzxStreamBuilder;
using test::MatchSymbol;

using test::SmallVerbatim;

// One parametrized case. make is only called inside the test body, outputSize is the size handed
// to DecompressLzx, and expected need only appear somewhere in the error reason, so the rest of a
// message can be reworded without breaking the case.
struct BadStream {
    std::string name;
    std::function<Bytes()> make;
    std::size_t outputSize;
    std::string expected;  // part of the message
};

class DecoderRefuses : public ::testing::TestWithParam<BadStream> {};

// ASSERT_FALSE stops the test before Error() is read on a success, and the reason is streamed on a
// mismatch so the actual message shows up in the log.
TEST_P(DecoderRefuses, WithAReason) {
    const Bytes stream = GetParam().make();
    const auto result = DecompressLzx(stream, GetParam().outputSize);
    ASSERT_FALSE(result);
    EXPECT_NE(result.Error().reason.find(GetParam().expected), std::string::npos)
        << result.Error().reason;
}

// The last argument names each instance after BadStream::name, so those names must stay unique and
// valid as test names.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderRefuses,
    ::testing::Values(BadStream{"MatchBeforeTheWindow",
                                [] {
                                    LzxStreamBuilder b;
                                    SmallVerbatim(b, 10);
                                    // The match is the first symbol, at output position 0, so its
                                    // offset of 1 reaches back before the window's start.
                                    b.Main(MatchSymbol(3, 2));
                                    return b.Finish();
                                },
                                10, "before the start"},
                      BadStream{"MatchPastTheBlock",
                                [] {
                                    LzxStreamBuilder b;
                                    SmallVerbatim(b, 2);
                                    // One literal leaves only one byte of the 2-byte block for the
                                    // match that follows.
                                    b.Main('a');
                                    b.Main(MatchSymbol(3, 2));  // 3 bytes in a block of 2
                                    return b.Finish();
                                },
                                10, "past the end of its block"},
                      BadStream{
                          "MatchAcrossAFrame",
                          [] {
                              LzxStreamBuilder b;
                              // A single 0 bit first, as SmallVerbatim writes, to leave E8
                              // translation off.
                              b.Bits(0, 1);
                              // The block is declared at 40000 bytes so that the limit reached is
                              // the frame's, not the block's: 1 + 128 * 257 = 32897 stays under
                              // 40000 but passes 32768.
                              b.Header(1, 40000);
                              // MatchSymbol caps length - 2 at 7, so this symbol defers to the
                              // length tree, where symbol 248 supplies the rest: 2 + 7 + 248 =
                              // 257. Both trees get two one-bit codes, so they are complete.
                              b.Trees({{'a', 1}, {MatchSymbol(3, 257), 1}}, {{248, 1}, {0, 1}});
                              b.Main('a');
                              for (int i = 0; i < 128; ++i) {  // 1 + 128 * 257 > 32768
                                  b.Main(MatchSymbol(3, 257));
                                  // Each match's length symbol must follow its main symbol
                                  // directly.
                                  b.Length(248);
                              }
                              return b.Finish();
                          },
                          40000, "past the end of its frame"},
                      BadStream{"UnknownBlockType",
                                [] {
                                    LzxStreamBuilder b;
                                    b.Bits(0, 1);
                                    // Type 5 is outside the verbatim (1), aligned (2) and stored
                                    // (3) types that the other tests use.
                                    b.Header(5, 100);
                                    return b.Finish();
                                },
                                100, "unknown block type 5"},
                      BadStream{"EmptyBlock",
                                [] {
                                    LzxStreamBuilder b;
                                    b.Bits(0, 1);
                                    // The output size of 100 leaves room, so the refusal comes
                                    // from the zero-byte header itself.
                                    b.Header(1, 0);
                                    return b.Finish();
                                },
                                100, "no bytes"},
                      BadStream{"OversubscribedTree",
                                [] {
                                    LzxStreamBuilder b;
                                    b.Bits(0, 1);
                                    b.Header(1, 100);
                                    // Three one-bit codes claim more than the whole code space, so
                                    // the main tree cannot be built.
                                    b.Trees({{'a', 1}, {'b', 1}, {'c', 1}}, {});
                                    return b.Finish();
                                },
                                100, "main tree"},
                      BadStream{"IncompleteTree",
                                [] {
                                    LzxStreamBuilder b;
                                    b.Bits(0, 1);
                                    b.Header(1, 100);
                                    // A single one-bit code leaves half the code space unused,
                                    // which is refused just like an oversubscribed tree.
                                    b.Trees({{'a', 1}}, {});
                                    return b.Finish();
                                },
                                100, "main tree"},
                      BadStream{"E8Translation",
                                [] {
                                    LzxStreamBuilder b;
                                    // Sets the first bit, which SmallVerbatim leaves 0, and
                                    // follows it with 32 zero bits; the refusal expected names E8.
                                    b.Bits(1, 1);
                                    b.Bits(0, 32);
                                    return b.Finish();
                                },
                                100, "E8"},
                      BadStream{"SizeOutOfReach",
                                [] {
                                    // The two bytes hardly matter, because the expected reason
                                    // concerns the declared size of 1 << 40.
                                    return Bytes{0, 0};
                                },
                                std::size_t{1} << 40, "out of reach"},
                      BadStream{"StoredBlockCutShort",
                                [] {
                                    LzxStreamBuilder b;
                                    b.Bits(0, 1);
                                    b.Header(3, 1000);
                                    Bytes bytes = b.Finish();
                                    // Finish has already padded to a word, and resize appends zero
                                    // bytes, so the data stops partway through the 1000 bytes the
                                    // header declares.
                                    bytes.resize(bytes.size() + 12 +
                                                 10);  // offsets, then 10 of 1000 bytes
                                    return bytes;
                                },
                                1000, "inside a stored block"}),
    [](const auto& param) { return param.param.name; });

TEST(Decoder, EveryTruncationIsAnError) {
    // Two windows plus 500 bytes, in stretches of 10000 markup and noise, so the stream crosses
    // window resets and changes block kinds.
    const Bytes input = test::Mixed(2 * kLzxFrameSize * kLzxFramesPerReset + 500, 10000);
    const Bytes stream = CompressLzx(input).bytes;
    // The cuts cover empty, one and two bytes, a third, half, and one or two bytes short of the
    // end; every one must be reported as an error, never as a success.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, stream.size() / 3,
                            stream.size() / 2, stream.size() - 2, stream.size() - 1}) {
        // first(cut) is a view of the first cut bytes, while the declared size stays the full
        // input size, so the stream always ends before its output is complete.
        const auto result = DecompressLzx(std::span(stream).first(cut), input.size());
        EXPECT_FALSE(result) << "cut at " << cut << " of " << stream.size();
    }
}

TEST(Decoder, DamagedStreamsGiveAnErrorOrTheRightSize) {
    const Bytes input = test::Markup(kLzxFrameSize * kLzxFramesPerReset + 3000);
    const Bytes stream = CompressLzx(input).bytes;
    // A fixed seed of 5 gives the same 300 damaged streams on every run, so any failure
    // reproduces.
    std::mt19937 rng(5);
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = stream;
        // round % 4 flips 1 to 4 bits per round, each one a single bit of a randomly chosen byte.
        for (int k = 0; k < 1 + round % 4; ++k) {
            damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        // A flip inside literal data can still decode, so success is allowed, but then the output
        // must have exactly the declared size.
        const auto result = DecompressLzx(damaged, input.size());
        if (!result.Ok()) {
            ++errors;
        } else {
            EXPECT_EQ(result.Value().size(), input.size());
        }
    }
    EXPECT_GT(errors, 0);  // damage to trees and headers is caught
}

TEST(Decoder, StoredBytesStartAWholeWordAfterAnAlignedHeader) {
    Bytes expected;
    // The helper fills expected with what the stream decodes to; decoding must skip the whole
    // padding word before the stored block's offsets and then match byte for byte.
    const Bytes stream = test::StoredAfterAlignedHeader(expected);
    auto result = DecompressLzx(stream, expected.size());
    ASSERT_TRUE(result) << result.Error().reason;
    EXPECT_EQ(result.Value(), expected);
}

TEST(Decoder, BlockMayRunPastTheOutput) {
    // calibre's writer declares whole-frame blocks for shorter data.
    LzxStreamBuilder b;
    // The block declares 1000 bytes, but only 3 are asked for: 'a', then the offset-1 length-2
    // match copies it twice to give "aaa", and decoding must stop there without an error.
    SmallVerbatim(b, 1000);
    b.Main('a');
    b.Main(MatchSymbol(3, 2));
    auto result = DecompressLzx(b.Finish(), 3);
    ASSERT_TRUE(result) << result.Error().reason;
    EXPECT_EQ(result.Value(), (Bytes{'a', 'a', 'a'}));
}

}  // namespace
}  // namespace vellumar::lit
