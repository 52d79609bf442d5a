#pragma once
// LZX as LIT files use it: a 128 KB window, the stream cut into 32 KB frames,
// and every window-sized run of frames compressed from a fresh state, so that
// each can be made (and read) on its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/Result.h"

namespace vellumar::lit {

inline constexpr unsigned kLzxWindowBits = 17;        // 128 KB window
inline constexpr std::size_t kLzxFrameSize = 0x8000;  // 32 KB of output per frame
inline constexpr std::size_t kLzxFramesPerReset = 4;  // fresh state every 128 KB

struct LzxStream {
    std::vector<std::uint8_t> bytes;
    // Compressed offset at which each frame starts, one per frame of input
    // (frameOffsets[0] == 0); what the reset table records.
    std::vector<std::uint64_t> frameOffsets;
};

// Compresses input; threads == 0 uses every core.
LzxStream CompressLzx(std::span<const std::uint8_t> input, unsigned threads = 0);

// Compresses a stream handed over piece by piece into the same bytes as
// CompressLzx: each window is compressed as soon as it is full, so that only
// the window being filled is held uncompressed, however long the stream.
// With `background`, full windows are compressed on a thread of their own
// while the caller goes on making the next ones (inline when no thread can
// be had).
class IncrementalLzx final {
  public:
    explicit IncrementalLzx(bool background = true);
    ~IncrementalLzx();
    IncrementalLzx(const IncrementalLzx&) = delete;
    IncrementalLzx& operator=(const IncrementalLzx&) = delete;

    void Append(std::span<const std::uint8_t> bytes);
    // Bytes appended so far.
    std::uint64_t Size() const { return m_size; }
    // Compresses what is left and hands the stream over; rethrows what went
    // wrong on the thread (an allocation that failed). Call once.
    LzxStream Finish();

  private:
    struct Worker;

    std::unique_ptr<Worker> m_worker;
    std::vector<std::uint8_t> m_window;  // the window being filled
    std::uint64_t m_size = 0;
};

// Decodes a stream made with the parameters above into exactly outputSize
// bytes, or says why it cannot.
Result<std::vector<std::uint8_t>> DecompressLzx(std::span<const std::uint8_t> compressed,
                                                std::size_t outputSize);

}  // namespace vellumar::lit
