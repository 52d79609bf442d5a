// LZX decoding: each 128 KB window of output from a fresh state, the input
// read on from where the previous window's last frame ended.
#include "lit/lzx/BitReader.h"
#include "lit/lzx/HuffmanDecoder.h"
#include "lit/lzx/Lzx.h"
#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <array>
#include <string>

namespace vellumar::lit {
namespace {

using lzx::BitReader;
using lzx::HuffmanDecoder;

// Decodes one window into `out`, with its own trees, block state and repeated offsets all starting
// fresh. The BitReader is shared with the windows before and after it, so windows must run in
// output order. Run drives the loop: it reads a block header whenever the current block is used
// up, then hands each stretch to CopyStored or DecodeRun.
class WindowDecoder final {
  public:
    WindowDecoder(BitReader& in, std::uint8_t* out, std::size_t size)
        : m_in(in), m_out(out), m_size(size) {}

    Result<void> Run();

  private:
    Result<void> ReadBlockHeader();
    Result<void> ReadLengths(std::uint8_t* lengths, unsigned first, unsigned last);
    // Decodes up to `end`; matches may not reach past frameLimit.
    Result<void> DecodeRun(std::size_t end, std::size_t frameLimit);
    Result<void> CopyStored(std::size_t end);

    BitReader& m_in;
    std::uint8_t* m_out;
    std::size_t m_size;
    // The number of bytes of this window decoded so far; match offsets are checked against it.
    std::size_t m_pos = 0;

    // Block state outlives a frame: a block may run on into later frames, and a new header is read
    // only when m_blockRemaining reaches zero.
    unsigned m_blockType = 0;
    // Kept so CopyStored can tell whether a stored block is followed by a pad byte.
    std::size_t m_blockSize = 0;
    std::size_t m_blockRemaining = 0;
    // All three start at 1 in each window; a stored block's header replaces them, and every match
    // reorders them.
    std::array<std::uint32_t, 3> m_r{1, 1, 1};
    // These persist across the window's blocks because ReadLengths decodes each new length as a
    // delta from the value already here.
    std::array<std::uint8_t, lzx::kMainSymbols> m_mainLengths{};
    std::array<std::uint8_t, lzx::kLengthSymbols> m_lengthLengths{};
    HuffmanDecoder m_main;
    HuffmanDecoder m_length;
    HuffmanDecoder m_aligned;
};

Result<void> WindowDecoder::Run() {
    // A nonzero flag fails the window before any block is read.
    if (m_in.Read(lzx::kE8FlagBits) != 0) {
        // Translating x86 call addresses is meant for executables, not books.
        return Failure{"the stream asks for E8 call translation, which is not supported"};
    }
    for (std::size_t frameStart = 0; frameStart < m_size; frameStart += kLzxFrameSize) {
        const std::size_t frameEnd = std::min(m_size, frameStart + kLzxFrameSize);
        while (m_pos < frameEnd) {
            if (m_blockRemaining == 0) {
                if (auto header = ReadBlockHeader(); !header) {
                    return header;
                }
            }
            // Decoding stops at whichever comes first, the block's end or the frame's; 500 bytes
            // left in the block and 200 in the frame decode 200 now and 300 in the next frame.
            const std::size_t end = m_pos + std::min(m_blockRemaining, frameEnd - m_pos);
            auto run = m_blockType == lzx::kUncompressed
                           ? CopyStored(end)
                           : DecodeRun(end, frameStart + kLzxFrameSize);
            if (!run) {
                return run;
            }
        }
        // A stored block that continues into the next frame is left unaligned, so its bytes carry
        // on without a gap.
        if (m_blockType != lzx::kUncompressed || m_blockRemaining == 0) {
            m_in.AlignToWord();
        }
        if (m_in.Overrun()) {
            return Failure{"the stream ends in the middle of a frame"};
        }
    }
    return {};
}

// Reads the type and size, then what the type carries. Aligned blocks bring the aligned tree
// followed by the same main and length trees as verbatim blocks, and stored blocks bring the three
// repeated offsets.
Result<void> WindowDecoder::ReadBlockHeader() {
    m_blockType = m_in.Read(lzx::kBlockTypeBits);
    m_blockSize = m_in.Read(lzx::kBlockSizeBits);
    m_blockRemaining = m_blockSize;
    if (m_blockSize == 0) {
        return Failure{"a block of no bytes"};
    }
    switch (m_blockType) {
        case lzx::kAligned: {
            std::array<std::uint8_t, lzx::kAlignedSymbols> aligned{};
            for (auto& len : aligned) {
                len = static_cast<std::uint8_t>(m_in.Read(lzx::kAlignedLengthBits));
            }
            if (!m_aligned.Build(aligned)) {
                return Failure{"the aligned offset tree is not a valid code"};
            }
            [[fallthrough]];
        }
        case lzx::kVerbatim:
            // The main tree's lengths come in two runs, literals first and then match symbols, and
            // each run has its own pretree.
            if (auto read = ReadLengths(m_mainLengths.data(), 0, lzx::kLiterals); !read) {
                return read;
            }
            if (auto read = ReadLengths(m_mainLengths.data(), lzx::kLiterals, lzx::kMainSymbols);
                !read) {
                return read;
            }
            if (!m_main.Build(m_mainLengths)) {
                return Failure{"the main tree is not a valid code"};
            }
            if (auto read = ReadLengths(m_lengthLengths.data(), 0, lzx::kLengthSymbols); !read) {
                return read;
            }
            if (!m_length.Build(m_lengthLengths)) {
                return Failure{"the length tree is not a valid code"};
            }
            break;
        case lzx::kUncompressed: {
            // Stored data starts at the next word, skipping a whole word when
            // the header ended exactly on one.
            const std::size_t bit = m_in.BitPosition();
            // A header ending at bit 35, inside word 2, gives byte 6; one ending at bit 32, where
            // word 2 starts, also gives byte 6, so word 2 is skipped whole.
            m_in.SeekByte((bit / 16 + 1) * 2);
            std::array<std::uint8_t, lzx::kStoredHeaderBytes> stored{};
            if (!m_in.ReadBytes(stored.data(), stored.size())) {
                return Failure{"the stream ends inside a stored block's header"};
            }
            // The first twelve header bytes hold R0, R1 and R2 as little-endian 32-bit values.
            for (std::size_t i = 0; i < 3; ++i) {
                m_r[i] = stored[4 * i] | (std::uint32_t{stored[4 * i + 1]} << 8) |
                         (std::uint32_t{stored[4 * i + 2]} << 16) |
                         (std::uint32_t{stored[4 * i + 3]} << 24);
            }
            break;
        }
        default:
            return Failure{"unknown block type " + std::to_string(m_blockType)};
    }
    if (m_in.Overrun()) {
        return Failure{"the stream ends inside a block header"};
    }
    return {};
}

// Reads a pretree, then decodes lengths[first, last) as deltas from the values already there, or
// as runs.
Result<void> WindowDecoder::ReadLengths(std::uint8_t* lengths, unsigned first, unsigned last) {
    std::array<std::uint8_t, lzx::kPretreeSymbols> pre{};
    for (auto& len : pre) {
        len = static_cast<std::uint8_t>(m_in.Read(lzx::kPretreeLengthBits));
    }
    HuffmanDecoder pretree;
    if (!pretree.Build(pre)) {
        return Failure{"a pretree is not a valid code"};
    }
    unsigned x = first;
    while (x < last) {
        const int sym = pretree.Decode(m_in);
        if (sym < 0 || m_in.Overrun()) {
            return Failure{"a tree's lengths are cut short"};
        }
        // The symbol is subtracted modulo kLengthDeltas: a previous length of 5 and symbol 2 give
        // 3.
        if (sym < static_cast<int>(lzx::kLengthDeltas)) {
            lengths[x] = static_cast<std::uint8_t>((lengths[x] + lzx::kLengthDeltas - sym) %
                                                   lzx::kLengthDeltas);
            ++x;
            continue;
        }
        unsigned run = 0;
        std::uint8_t value = 0;
        if (sym == static_cast<int>(lzx::kShortZeroRun.symbol)) {
            run = m_in.Read(lzx::kShortZeroRun.bits) + lzx::kShortZeroRun.shortest;
        } else if (sym == static_cast<int>(lzx::kLongZeroRun.symbol)) {
            run = m_in.Read(lzx::kLongZeroRun.bits) + lzx::kLongZeroRun.shortest;
        } else {
            // The delta is applied to the old length at x alone, and the resulting value fills the
            // whole run.
            run = m_in.Read(lzx::kSameLengthRun.bits) + lzx::kSameLengthRun.shortest;
            const int delta = pretree.Decode(m_in);
            if (delta < 0 || delta >= static_cast<int>(lzx::kLengthDeltas)) {
                return Failure{"a repeated tree length is not a length"};
            }
            value = static_cast<std::uint8_t>((lengths[x] + lzx::kLengthDeltas - delta) %
                                              lzx::kLengthDeltas);
        }
        // Readers stop a run at the end of the tree rather than refuse it.
        run = std::min(run, last - x);
        std::fill_n(lengths + x, run, value);
        x += run;
    }
    return {};
}

// Each main symbol at or above kLiterals splits into a length header (its low three bits) and a
// position slot (the rest).
Result<void> WindowDecoder::DecodeRun(std::size_t end, std::size_t frameLimit) {
    const bool aligned = m_blockType == lzx::kAligned;
    while (m_pos < end) {
        const int sym = m_main.Decode(m_in);
        if (sym < 0) {
            return Failure{"a block uses an empty main tree"};
        }
        if (m_in.Overrun()) {
            return Failure{"the stream ends inside a block"};
        }
        if (sym < static_cast<int>(lzx::kLiterals)) {
            m_out[m_pos++] = static_cast<std::uint8_t>(sym);
            --m_blockRemaining;
            continue;
        }
        const unsigned header = static_cast<unsigned>(sym) - lzx::kLiterals;
        std::size_t length = header & 7;
        // For example, symbol kLiterals + 27 gives length field 3 and slot 3; only a field equal
        // to kLengthHeaderMax adds a value from the length tree.
        if (length == lzx::kLengthHeaderMax) {
            const int extra = m_length.Decode(m_in);
            if (extra < 0) {
                return Failure{"a match uses an empty length tree"};
            }
            length += static_cast<unsigned>(extra);
        }
        length += lzx::kMinMatch;

        const unsigned slot = header >> 3;
        std::uint32_t offset = 0;
        // Slots 0 to 2 name a repeated offset, and the one used swaps into R0, so R0 holds the
        // last offset used.
        if (slot < 3) {
            offset = m_r[slot];
            std::swap(m_r[0], m_r[slot]);
        } else {
            const unsigned extraBits = lzx::kSlots.extraBits[slot];
            std::uint32_t footer = 0;
            // In aligned blocks, slots with enough extra bits take their low kAlignedFooterBits
            // bits from the aligned tree and the rest verbatim.
            if (aligned && extraBits >= lzx::kAlignedFooterBits) {
                footer = m_in.Read(extraBits - lzx::kAlignedFooterBits) << lzx::kAlignedFooterBits;
                const int low = m_aligned.Decode(m_in);
                if (low < 0) {
                    return Failure{"a match uses an empty aligned offset tree"};
                }
                footer += static_cast<std::uint32_t>(low);
            } else {
                footer = m_in.Read(extraBits);
            }
            // Slot bases sit two above the offset; MatchToken in the parser adds the same 2 when
            // it encodes.
            offset = lzx::kSlots.base[slot] + footer - 2;
            m_r[2] = m_r[1];
            m_r[1] = m_r[0];
            m_r[0] = offset;
        }
        // Offsets reach back only within this window's own output; zero would copy a byte onto
        // itself.
        if (offset == 0 || offset > m_pos) {
            return Failure{"a match reaches before the start of the window"};
        }
        if (length > m_blockRemaining) {
            return Failure{"a match runs past the end of its block"};
        }
        // A last, short frame counts as a whole one: calibre's writer ends
        // some streams with a match past the data (written to the slack).
        if (m_pos + length > frameLimit) {
            return Failure{"a match runs past the end of its frame"};
        }
        // The copy goes byte by byte, so a short offset rereads bytes this same copy has just
        // written: offset 1 with length 5 repeats the previous byte five times.
        const std::uint8_t* from = m_out + m_pos - offset;
        std::uint8_t* to = m_out + m_pos;
        for (std::size_t i = 0; i < length; ++i) {
            to[i] = from[i];  // overlapping copies repeat the pattern
        }
        m_pos += length;
        m_blockRemaining -= length;
    }
    return {};
}

// Copies input bytes straight into the output. After the last byte of an odd-sized stored block,
// one pad byte is consumed so that the next header starts where the writer put it.
Result<void> WindowDecoder::CopyStored(std::size_t end) {
    const std::size_t n = end - m_pos;
    if (!m_in.ReadBytes(m_out + m_pos, n)) {
        return Failure{"the stream ends inside a stored block"};
    }
    m_pos = end;
    m_blockRemaining -= n;
    if (m_blockRemaining == 0 && (m_blockSize & 1) != 0) {
        std::uint8_t pad = 0;
        m_in.ReadBytes(&pad, 1);  // may be missing at the very end
    }
    return {};
}

}  // namespace

// Decodes exactly outputSize bytes, window by window, with every window reading from one BitReader
// in turn; a window's error is returned with its output offset added.
Result<std::vector<std::uint8_t>> DecompressLzx(std::span<const std::uint8_t> compressed,
                                                std::size_t outputSize) {
    // One bit of input yields at most one longest match; refuse sizes the
    // input cannot reach before allocating them.
    if (outputSize / lzx::kMaxMatch > compressed.size() * 8 + 1) {
        return Failure{"the output size is out of reach of " + std::to_string(compressed.size()) +
                       " compressed bytes"};
    }
    // Slack after the output for a final match that runs past it.
    std::vector<std::uint8_t> out(outputSize + lzx::kMaxMatch);
    BitReader in(compressed);
    // With window size W and outputSize 2W + 10, windows start at 0, W and 2W, and the last one is
    // 10 bytes long.
    for (std::size_t start = 0; start < outputSize; start += lzx::kWindowSize) {
        const std::size_t size = std::min(lzx::kWindowSize, outputSize - start);
        WindowDecoder window(in, out.data() + start, size);
        if (auto run = window.Run(); !run) {
            return Failure{run.Error().reason + " (window at output offset " +
                           std::to_string(start) + ")"};
        }
    }
    // Drops the slack, so anything a final match wrote past outputSize never reaches the caller.
    out.resize(outputSize);
    return out;
}

}  // namespace vellumar::lit
