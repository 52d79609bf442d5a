// LZX compression: every window of input is parsed and coded on its own (a
// reader starts afresh at each one), so windows go to worker threads and the
// results are joined in order.
#include "lit/lzx/LazyParser.h"
#include "lit/lzx/Lzx.h"
#include "lit/lzx/LzxFormat.h"
#include "lit/lzx/WindowEncoder.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vellumar::lit {

LzxStream CompressLzx(std::span<const std::uint8_t> input, unsigned threads) {
    LzxStream stream;
    const std::size_t windows = (input.size() + lzx::kWindowSize - 1) / lzx::kWindowSize;
    if (windows == 0) {
        return stream;
    }
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, windows));

    std::vector<lzx::EncodedWindow> encoded(windows);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        lzx::LazyParser parser;
        lzx::ParsedWindow parsed;
        for (std::size_t w = next++; w < windows; w = next++) {
            const std::size_t start = w * lzx::kWindowSize;
            const std::size_t size = std::min(lzx::kWindowSize, input.size() - start);
            parser.Parse(input.data() + start, size, parsed);
            lzx::EncodeWindow(input.data() + start, size, parsed, encoded[w]);
        }
    };
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones running share the work
            }
        }
        work();
    }

    std::size_t total = 0;
    for (const auto& e : encoded) {
        total += e.bytes.size();
    }
    stream.bytes.reserve(total);
    for (const auto& e : encoded) {
        const std::uint64_t base = stream.bytes.size();
        for (const auto offset : e.frameOffsets) {
            stream.frameOffsets.push_back(base + offset);
        }
        stream.bytes.insert(stream.bytes.end(), e.bytes.begin(), e.bytes.end());
    }
    return stream;
}

}  // namespace vellumar::lit
