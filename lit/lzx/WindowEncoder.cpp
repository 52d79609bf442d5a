/*
 * Turns a parsed window into LZX block bits. Symbol counts are taken per frame, summed over every
 * run of consecutive frames, and each run gets its own Huffman trees and costs once. Then every
 * way of cutting the frames into blocks is costed in order, because a block's pretrees code its
 * tree lengths as changes against the last compressed block's trees. The cheapest grouping is
 * written by Emitter. Emitter needs Start first, then each block in frame order, and each block
 * must be given the same preceding trees the planning used.
 */
#include "lit/lzx/WindowEncoder.h"

#include "lit/lzx/BitWriter.h"
#include "lit/lzx/HuffmanEncoder.h"

#include <algorithm>
#include <array>
#include <span>

namespace vellumar::lit::lzx {
namespace {

// Mask of the footer's low bits that an aligned block sends through the aligned tree instead of
// writing them raw.
constexpr unsigned kAlignedLow = (1u << kAlignedFooterBits) - 1;

// Symbol frequencies and raw-bit totals for one frame or a run of frames. Add sums them field by
// field, so a run's stats are the plain sum of its frames' stats.
struct Stats {
    std::array<std::uint32_t, kMainSymbols> main{};
    std::array<std::uint32_t, kLengthSymbols> length{};
    std::array<std::uint32_t, kAlignedSymbols> aligned{};
    // Raw footer bits a verbatim block writes: all footer bits of every match in slot 3 or above.
    std::uint64_t verbatimExtraBits = 0;
    std::uint64_t alignedExtraBits = 0;  // the footer bits an aligned block still writes raw
    // Uncompressed bytes covered, used to cost a stored block.
    std::size_t bytes = 0;

    void Add(const Stats& o) {
        for (std::size_t i = 0; i < main.size(); ++i) {
            main[i] += o.main[i];
        }
        for (std::size_t i = 0; i < length.size(); ++i) {
            length[i] += o.length[i];
        }
        for (std::size_t i = 0; i < aligned.size(); ++i) {
            aligned[i] += o.aligned[i];
        }
        verbatimExtraBits += o.verbatimExtraBits;
        alignedExtraBits += o.alignedExtraBits;
        bytes += o.bytes;
    }
};

// Code lengths of the main and length trees. A zero length marks an unused symbol, and the
// all-zero default is what the first compressed block is coded against.
struct Trees {
    std::array<std::uint8_t, kMainSymbols> main{};
    std::array<std::uint8_t, kLengthSymbols> length{};
};

// One item of a pretree-coded run of lengths.
struct PreItem {
    // Pretree symbol. Run items are followed by value written in bits raw bits; delta items carry
    // bits 0 and write nothing more.
    std::uint8_t symbol;
    std::uint8_t bits;
    std::uint8_t value;
};

// Adding kLengthDeltas before subtracting keeps the int result non-negative. For example, previous
// 2 and current 5 give kLengthDeltas - 3 instead of a negative remainder.
std::uint8_t Delta(std::uint8_t previous, std::uint8_t current) {
    return static_cast<std::uint8_t>((previous + kLengthDeltas - current) % kLengthDeltas);
}

// Sends the run less the kind's shortest, so the shortest run goes out as 0. Callers cap run at
// kind.Longest() first so the value fits in kind.bits.
PreItem RunItem(const PretreeRun& kind, unsigned run) {
    return {static_cast<std::uint8_t>(kind.symbol), static_cast<std::uint8_t>(kind.bits),
            static_cast<std::uint8_t>(run - kind.shortest)};
}

// Each step measures the run of equal lengths at x. It prefers a long zero run, then a short one,
// then a same-length run followed by one delta. Otherwise it emits a single delta. A run longer
// than its kind allows is cut, and the next step picks up the rest.
void PretreeItems(const std::uint8_t* previous, const std::uint8_t* current, unsigned n,
                  std::vector<PreItem>& items) {
    items.clear();
    items.reserve(n);  // never more items than lengths
    unsigned x = 0;
    while (x < n) {
        unsigned run = 1;
        while (x + run < n && current[x + run] == current[x]) {
            ++run;
        }
        if (current[x] == 0 && run >= kLongZeroRun.shortest) {
            run = std::min(run, kLongZeroRun.Longest());
            items.push_back(RunItem(kLongZeroRun, run));
        } else if (current[x] == 0 && run >= kShortZeroRun.shortest) {
            run = std::min(run, kShortZeroRun.Longest());
            items.push_back(RunItem(kShortZeroRun, run));
        } else if (current[x] != 0 && run >= kSameLengthRun.shortest) {
            // One delta sets the whole run, taken against the first's old length.
            run = std::min(run, kSameLengthRun.Longest());
            items.push_back(RunItem(kSameLengthRun, run));
            items.push_back({Delta(previous[x], current[x]), 0, 0});
        } else {
            // Runs too short for any run kind are coded one length at a time, so the following
            // equal lengths get their own deltas.
            run = 1;
            items.push_back({Delta(previous[x], current[x]), 0, 0});
        }
        x += run;
    }
}

struct PretreeCode {
    std::array<std::uint8_t, kPretreeSymbols> lengths{};
    std::array<std::uint16_t, kPretreeSymbols> codes{};
};

// Bits of one pretree-coded run, and its code.
std::uint64_t PlanPretree(const std::vector<PreItem>& items, PretreeCode& code) {
    // The pretree is built from how often each symbol appears in items. The cost is the fixed
    // table of pretree lengths plus each item's code and raw bits, which is exactly what
    // WritePretree puts.
    std::array<std::uint32_t, kPretreeSymbols> freq{};
    for (const auto& item : items) {
        ++freq[item.symbol];
    }
    BuildCodeLengths(freq, kMaxPretreeCodeLength, code.lengths, false);
    AssignCodes(code.lengths, code.codes);
    std::uint64_t bits = std::uint64_t{kPretreeLengthBits} * kPretreeSymbols;
    for (const auto& item : items) {
        bits += code.lengths[item.symbol] + item.bits;
    }
    return bits;
}

// Writes the pretree's length table, then every item. code must come from PlanPretree on these
// same items.
void WritePretree(BitWriter& w, const std::vector<PreItem>& items, const PretreeCode& code) {
    for (const auto len : code.lengths) {
        w.Put(len, kPretreeLengthBits);
    }
    for (const auto& item : items) {
        w.Put(code.codes[item.symbol], code.lengths[item.symbol]);
        if (item.bits != 0) {
            w.Put(item.value, item.bits);
        }
    }
}

// The three pretree-coded runs of a compressed block: main tree in two parts,
// then the length tree.
struct TreeRuns {
    std::array<std::vector<PreItem>, 3> items;
    std::array<PretreeCode, 3> codes;

    // Plan fills items and codes and returns their bits; Write only replays them, so Plan must run
    // first. The main tree is split at kLiterals into two separately coded runs.
    std::uint64_t Plan(const Trees& previous, const Trees& current) {
        PretreeItems(previous.main.data(), current.main.data(), kLiterals, items[0]);
        PretreeItems(previous.main.data() + kLiterals, current.main.data() + kLiterals,
                     kMainSymbols - kLiterals, items[1]);
        PretreeItems(previous.length.data(), current.length.data(), kLengthSymbols, items[2]);
        std::uint64_t bits = 0;
        for (unsigned i = 0; i < 3; ++i) {
            bits += PlanPretree(items[i], codes[i]);
        }
        return bits;
    }
    void Write(BitWriter& w) const {
        for (unsigned i = 0; i < 3; ++i) {
            WritePretree(w, items[i], codes[i]);
        }
    }
};

// The type picked for one block, its total cost in bits, and the trees it writes. A stored block
// keeps its trees here but never writes them.
struct BlockChoice {
    BlockType type = kUncompressed;
    std::uint64_t bits = 0;
    Trees trees;
    std::array<std::uint8_t, kAlignedSymbols> aligned{};
};

// Symbols with frequency 0 add nothing, whatever their length.
template <std::size_t N>
std::uint64_t CodedBits(const std::array<std::uint32_t, N>& freq,
                        const std::array<std::uint8_t, N>& lengths) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < N; ++i) {
        bits += std::uint64_t{freq[i]} * lengths[i];
    }
    return bits;
}

constexpr std::uint64_t kBlockHeaderBits = kBlockTypeBits + kBlockSizeBits;

// At most a word of padding before the stored header.
std::uint64_t StoredBits(std::size_t bytes) {
    // Counts the 16-bit worst case for padding, matching Stored, which writes a whole zero word
    // when already aligned. Odd sizes add one pad byte, so 5 bytes cost 8 * 6 = 48 data bits.
    return kBlockHeaderBits + 16 + 8 * kStoredHeaderBytes + 8 * (bytes + (bytes & 1));
}

// What a run of frames costs as one block apart from its pretrees, which
// depend on the block before it: its trees built once, whatever precedes it.
struct RangeCode {
    Trees trees;
    std::array<std::uint8_t, kAlignedSymbols> aligned{};
    std::uint64_t codedBits = 0;  // the main and length symbols
    std::uint64_t verbatimExtraBits = 0;
    // Stays all ones when the range has no aligned footers, so Choose never picks an aligned block
    // for it.
    std::uint64_t alignedBits = ~std::uint64_t{0};  // aligned block's extra over codedBits
    std::uint64_t storedBits = 0;
};

// Builds the main and length trees from the summed counts. An aligned tree is built only when some
// footer feeds it, and its cost adds the aligned length table and the footer bits still written
// raw.
RangeCode BuildRange(const Stats& s) {
    RangeCode r;
    BuildCodeLengths(s.main, kMaxCodeLength, r.trees.main, false);
    BuildCodeLengths(s.length, kMaxCodeLength, r.trees.length, true);
    r.codedBits = CodedBits(s.main, r.trees.main) + CodedBits(s.length, r.trees.length);
    r.verbatimExtraBits = s.verbatimExtraBits;
    if (std::any_of(s.aligned.begin(), s.aligned.end(), [](std::uint32_t f) { return f != 0; })) {
        BuildCodeLengths(s.aligned, kMaxAlignedCodeLength, r.aligned, false);
        r.alignedBits = std::uint64_t{kAlignedLengthBits} * kAlignedSymbols + s.alignedExtraBits +
                        CodedBits(s.aligned, r.aligned);
    }
    r.storedBits = StoredBits(s.bytes);
    return r;
}

BlockChoice Choose(const RangeCode& r, const Trees& previous) {
    BlockChoice c;
    c.trees = r.trees;
    c.aligned = r.aligned;
    TreeRuns runs;
    // Only the pretree bits depend on the block before. Verbatim and aligned blocks share
    // everything except their footer cost.
    const std::uint64_t common = kBlockHeaderBits + runs.Plan(previous, c.trees) + r.codedBits;
    const std::uint64_t verbatim = common + r.verbatimExtraBits;
    const std::uint64_t alignedBits =
        r.alignedBits == ~std::uint64_t{0} ? r.alignedBits : common + r.alignedBits;
    // Ties go to verbatim.
    c.type = alignedBits < verbatim ? kAligned : kVerbatim;
    c.bits = std::min(verbatim, alignedBits);
    // A stored block wins ties and replaces both type and cost.
    if (r.storedBits <= c.bits) {
        c.type = kUncompressed;
        c.bits = r.storedBits;
    }
    return c;
}

// Counts the symbols one frame writes. Its tokens run from frameFirstToken[frame] up to the next
// frame's first token, or to the end of tokens for the last frame.
Stats FrameStats(const ParsedWindow& parsed, std::size_t frame, std::size_t bytes) {
    Stats s;
    s.bytes = bytes;
    const std::size_t end = frame + 1 < parsed.frameFirstToken.size()
                                ? parsed.frameFirstToken[frame + 1]
                                : parsed.tokens.size();
    for (std::size_t i = parsed.frameFirstToken[frame]; i < end; ++i) {
        const Token& t = parsed.tokens[i];
        ++s.main[t.mainSymbol];
        if (!t.IsMatch()) {
            continue;
        }
        if (t.lengthSymbol != Token::kNoLength) {
            ++s.length[t.lengthSymbol];
        }
        const unsigned extra = kSlots.extraBits[t.Slot()];
        // Slots below 3 write no footer, as Symbol also skips them, so they add no raw bits.
        if (t.Slot() < 3) {
            continue;
        }
        s.verbatimExtraBits += extra;
        // With at least kAlignedFooterBits footer bits, an aligned block codes the low bits
        // through the aligned tree and writes the rest raw. Shorter footers are written raw in
        // either block type.
        if (extra >= kAlignedFooterBits) {
            s.alignedExtraBits += extra - kAlignedFooterBits;
            ++s.aligned[t.footer & kAlignedLow];
        } else {
            s.alignedExtraBits += extra;
        }
    }
    return s;
}

// Codes assigned from the chosen lengths, indexed by symbol alongside them.
struct CodeSet {
    std::array<std::uint16_t, kMainSymbols> main{};
    std::array<std::uint16_t, kLengthSymbols> length{};
    std::array<std::uint16_t, kAlignedSymbols> aligned{};
};

// Writes blocks into out.bytes through one BitWriter and records in out.frameOffsets where each
// frame's bits begin. Start records 0, and EndFrame adds one entry after every frame except the
// window's last.
class Emitter final {
  public:
    Emitter(const std::uint8_t* data, std::size_t size, const ParsedWindow& parsed,
            EncodedWindow& out)
        : m_data(data), m_size(size), m_parsed(parsed), m_out(out), m_writer(out.bytes) {}

    void Start() {
        m_out.frameOffsets.push_back(0);
        m_writer.Put(0, kE8FlagBits);  // no E8 call translation
    }

    void Block(const BlockChoice& choice, const Trees& previous, std::size_t firstFrame,
               std::size_t lastFrame) {
        // A block's bytes span its frames, with the last frame cut at m_size.
        const std::size_t start = firstFrame * kLzxFrameSize;
        const std::size_t end = std::min(m_size, (lastFrame + 1) * kLzxFrameSize);
        m_writer.Put(choice.type, kBlockTypeBits);
        m_writer.Put(static_cast<std::uint32_t>(end - start), kBlockSizeBits);
        if (choice.type == kUncompressed) {
            Stored(firstFrame, lastFrame, end - start);
            return;
        }
        CodeSet codes;
        // An aligned block's tree lengths go before its pretrees.
        if (choice.type == kAligned) {
            for (const auto len : choice.aligned) {
                m_writer.Put(len, kAlignedLengthBits);
            }
            AssignCodes(choice.aligned, codes.aligned);
        }
        TreeRuns runs;
        // Replanned against the same preceding trees Choose saw, so the pretrees match the cost
        // that picked this block.
        runs.Plan(previous, choice.trees);
        runs.Write(m_writer);
        AssignCodes(choice.trees.main, codes.main);
        AssignCodes(choice.trees.length, codes.length);
        for (std::size_t f = firstFrame; f <= lastFrame; ++f) {
            const std::size_t last = f + 1 < m_parsed.frameFirstToken.size()
                                         ? m_parsed.frameFirstToken[f + 1]
                                         : m_parsed.tokens.size();
            for (std::size_t i = m_parsed.frameFirstToken[f]; i < last; ++i) {
                Symbol(m_parsed.tokens[i], choice, codes);
            }
            EndFrame(f);
        }
    }

  private:
    void Symbol(const Token& t, const BlockChoice& choice, const CodeSet& codes) {
        m_writer.Put(codes.main[t.mainSymbol], choice.trees.main[t.mainSymbol]);
        if (!t.IsMatch()) {
            return;
        }
        if (t.lengthSymbol != Token::kNoLength) {
            m_writer.Put(codes.length[t.lengthSymbol], choice.trees.length[t.lengthSymbol]);
        }
        const unsigned slot = t.Slot();
        if (slot < 3) {
            return;
        }
        const unsigned extra = kSlots.extraBits[slot];
        // Mirrors FrameStats: the high footer bits go out raw, then the low bits through the
        // aligned tree.
        if (choice.type == kAligned && extra >= kAlignedFooterBits) {
            const unsigned low = t.footer & kAlignedLow;
            m_writer.Put(t.footer >> kAlignedFooterBits, extra - kAlignedFooterBits);
            m_writer.Put(codes.aligned[low], choice.aligned[low]);
        } else {
            m_writer.Put(t.footer, extra);
        }
    }

    void Stored(std::size_t firstFrame, std::size_t lastFrame, std::size_t bytes) {
        // Readers skip to the next word, a whole word if already on one.
        if (m_writer.Aligned()) {
            m_writer.Put(0, 16);
        } else {
            m_writer.AlignToWord();
        }
        std::array<std::uint8_t, kStoredHeaderBytes> header{};
        // The header carries the three repeat offsets as they stand after lastFrame, each as four
        // little-endian bytes; any further header bytes stay zero.
        const auto& reps = m_parsed.frameEndOffsets[lastFrame];
        for (unsigned i = 0; i < 3; ++i) {
            for (unsigned b = 0; b < 4; ++b) {
                header[4 * i + b] = static_cast<std::uint8_t>(reps[i] >> (8 * b));
            }
        }
        m_writer.PutBytes(header.data(), header.size());
        for (std::size_t f = firstFrame; f <= lastFrame; ++f) {
            const std::size_t start = f * kLzxFrameSize;
            const std::size_t end = std::min(m_size, start + kLzxFrameSize);
            m_writer.PutBytes(m_data + start, end - start);
            // An odd-sized block is padded to even length, as StoredBits counted.
            if (f == lastFrame && (bytes & 1) != 0) {
                const std::uint8_t pad = 0;
                m_writer.PutBytes(&pad, 1);
            }
            EndFrame(f);
        }
    }

    // Every frame ends on a word boundary. An offset is recorded only when another frame follows,
    // so a three-frame window ends with three offsets.
    void EndFrame(std::size_t frame) {
        m_writer.AlignToWord();
        if ((frame + 1) * kLzxFrameSize < m_size) {
            m_out.frameOffsets.push_back(m_writer.ByteSize());
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    const ParsedWindow& m_parsed;
    EncodedWindow& m_out;
    BitWriter m_writer;
};

}  // namespace

void EncodeWindow(const std::uint8_t* data, std::size_t size, const ParsedWindow& parsed,
                  EncodedWindow& out) {
    out.bytes.clear();
    out.bytes.reserve(size + size / 64 + 256);  // a stored window's size at most
    out.frameOffsets.clear();
    // Each frame's byte count is size less the frames before it, so frameFirstToken must hold
    // exactly one entry per frame of size.
    const std::size_t frames = parsed.frameFirstToken.size();
    std::vector<Stats> frameStats;
    for (std::size_t f = 0; f < frames; ++f) {
        frameStats.push_back(
            FrameStats(parsed, f, std::min(kLzxFrameSize, size - f * kLzxFrameSize)));
    }

    // The trees of every run of consecutive frames, built once.
    std::vector<RangeCode> ranges(frames * frames);
    // Only first <= last is filled, at index first * frames + last. Each step extends the run by
    // one frame and builds fresh trees for the sum.
    for (std::size_t first = 0; first < frames; ++first) {
        Stats s;
        for (std::size_t last = first; last < frames; ++last) {
            s.Add(frameStats[last]);
            ranges[first * frames + last] = BuildRange(s);
        }
    }

    // Try every way of grouping the (at most four) frames into blocks; the
    // trees of one block are coded against the previous one's, so each
    // grouping is costed in order. A block's choice depends only on its
    // frames and on the block whose trees came before it, so each such pair
    // is costed once however many groupings share it.
    constexpr std::size_t kNoTrees = ~std::size_t{0};
    struct Costed {
        std::size_t range;
        std::size_t previous;  // the range whose trees precede, or kNoTrees
        BlockChoice choice;
    };
    std::vector<Costed> costed;
    const Trees noTrees;
    // Returns the cache index for this range after these preceding trees, computing the choice on
    // first use; the cache is searched linearly.
    auto choose = [&](std::size_t range, std::size_t previous) {
        for (std::size_t i = 0; i < costed.size(); ++i) {
            if (costed[i].range == range && costed[i].previous == previous) {
                return i;
            }
        }
        costed.push_back(
            {range, previous,
             Choose(ranges[range], previous == kNoTrees ? noTrees : ranges[previous].trees)});
        return costed.size() - 1;
    };
    struct Plan {
        std::uint64_t bits = ~std::uint64_t{0};
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        std::vector<std::size_t> choices;  // into costed
    };
    Plan best;
    // Bit f of mask closes a block after frame f, and the last frame always closes one. With three
    // frames, mask 0 is one block, mask 1 gives 0-0 and 1-2, and mask 2 gives 0-1 and 2-2. With no
    // frames the single empty plan wins, and only the E8 flag is written.
    const unsigned splits = frames > 0 ? static_cast<unsigned>(frames - 1) : 0;
    for (unsigned mask = 0; mask < (1u << splits); ++mask) {
        Plan plan;
        plan.bits = 0;
        std::size_t previous = kNoTrees;
        std::size_t first = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            const bool closes = f + 1 == frames || ((mask >> f) & 1) != 0;
            if (!closes) {
                continue;
            }
            const std::size_t range = first * frames + f;
            const std::size_t c = choose(range, previous);
            // A stored block sends no trees, so the next block is still coded against the last
            // compressed one. The emit loop below follows the same rule.
            if (costed[c].choice.type != kUncompressed) {
                previous = range;
            }
            plan.bits += costed[c].choice.bits;
            plan.blocks.emplace_back(first, f);
            plan.choices.push_back(c);
            first = f + 1;
        }
        // Strict comparison keeps the earlier mask on ties, so a single block is preferred at
        // equal cost.
        if (plan.bits < best.bits) {
            best = std::move(plan);
        }
    }

    Emitter emit(data, size, parsed, out);
    emit.Start();
    // Starts all-zero, as noTrees did in planning.
    Trees previous;
    for (std::size_t b = 0; b < best.blocks.size(); ++b) {
        const BlockChoice& choice = costed[best.choices[b]].choice;
        emit.Block(choice, previous, best.blocks[b].first, best.blocks[b].second);
        if (choice.type != kUncompressed) {
            previous = choice.trees;
        }
    }
}

}  // namespace vellumar::lit::lzx
