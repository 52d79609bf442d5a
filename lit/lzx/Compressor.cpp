// LZX compression: every window of input is parsed and coded on its own (a
// reader starts afresh at each one), so windows go to worker threads and the
// results are joined in order.
#include "base/LargePageArena.h"
#include "lit/lzx/LazyParser.h"
#include "lit/lzx/Lzx.h"
#include "lit/lzx/LzxFormat.h"
#include "lit/lzx/WindowEncoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vellumar::lit {

namespace {

// What parsing windows needs: the parser's tables and the parsed tokens,
// just under 2 MB walked at every position. A stream of at least a whole
// window gets them in large pages; a shorter one would leave most of such
// a page unused, and its tables span few small ones.
struct ParseTables {
    explicit ParseTables(std::size_t streamSize)
        : memory(streamSize >= lzx::kWindowSize ? kLargePageSize : 0),
          parser(&memory),
          parsed(&memory) {}

    LargePageArena memory;
    lzx::LazyParser parser;
    lzx::ParsedWindow parsed;
};

// Appends one coded window to the stream, its frame offsets made absolute.
void Join(LzxStream& stream, const lzx::EncodedWindow& window) {
    const std::uint64_t base = stream.bytes.size();
    for (const auto offset : window.frameOffsets) {
        stream.frameOffsets.push_back(base + offset);
    }
    stream.bytes.insert(stream.bytes.end(), window.bytes.begin(), window.bytes.end());
}

}  // namespace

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
        ParseTables tables(input.size());
        for (std::size_t w = next++; w < windows; w = next++) {
            const std::size_t start = w * lzx::kWindowSize;
            const std::size_t size = std::min(lzx::kWindowSize, input.size() - start);
            tables.parser.Parse(input.data() + start, size, tables.parsed);
            lzx::EncodeWindow(input.data() + start, size, tables.parsed, encoded[w]);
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
        Join(stream, e);
    }
    return stream;
}

// The parser and the stream, and the thread that feeds full windows to them
// in the order they were filled. At most kQueued windows wait, so a caller
// faster than the compressor waits rather than piles up input.
struct IncrementalLzx::Worker {
    static constexpr std::size_t kQueued = 2;

    explicit Worker(bool inBackground) : background(inBackground) {}

    // What compressing a window needs, a few megabytes: made with the first
    // full window and freed once the last is compressed, so that a short
    // stream costs none of it and the file assembled afterwards reuses it.
    struct Tables {
        explicit Tables(std::size_t streamSize) : parse(streamSize) {}

        ParseTables parse;
        lzx::EncodedWindow encoded;
    };

    const bool background;
    std::unique_ptr<Tables> tables;
    LzxStream stream;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<std::uint8_t>> queue;
    std::vector<std::vector<std::uint8_t>> spare;  // emptied windows, for reuse
    std::exception_ptr failure;
    bool finishing = false;
    std::thread thread;

    void Compress(const std::vector<std::uint8_t>& window) {
        if (!tables) {
            // A whole window means a stream at least that long.
            tables = std::make_unique<Tables>(window.size());
        }
        ParseTables& parse = tables->parse;
        parse.parser.Parse(window.data(), window.size(), parse.parsed);
        lzx::EncodeWindow(window.data(), window.size(), parse.parsed, tables->encoded);
        Join(stream, tables->encoded);
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return !queue.empty() || finishing; });
            if (queue.empty()) {
                return;
            }
            std::vector<std::uint8_t> window = std::move(queue.front());
            queue.pop_front();
            const bool failed = failure != nullptr;
            lock.unlock();
            std::exception_ptr caught;
            try {
                if (!failed) {
                    Compress(window);
                }
            } catch (...) {
                caught = std::current_exception();
            }
            window.clear();
            lock.lock();
            if (caught) {
                failure = caught;  // under the lock, as Submit reads it
            }
            spare.push_back(std::move(window));
            changed.notify_all();
        }
    }

    // Takes a full window; gives back an empty one to fill next.
    std::vector<std::uint8_t> Submit(std::vector<std::uint8_t> window) {
        if (!thread.joinable() && background && !finishing) {
            try {
                thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had: windows are compressed as they fill.
            }
        }
        if (!thread.joinable()) {
            Compress(window);
            window.clear();
            return window;
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return queue.size() < kQueued; });
        if (failure) {
            std::rethrow_exception(failure);
        }
        queue.push_back(std::move(window));
        changed.notify_all();
        std::vector<std::uint8_t> next;
        if (!spare.empty()) {
            next = std::move(spare.back());
            spare.pop_back();
        }
        return next;
    }

    void Stop() {
        if (!thread.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex);
            finishing = true;
        }
        changed.notify_all();
        thread.join();
    }
};

IncrementalLzx::IncrementalLzx(bool background) : m_worker(std::make_unique<Worker>(background)) {}

IncrementalLzx::~IncrementalLzx() {
    m_worker->Stop();
}

void IncrementalLzx::Append(std::span<const std::uint8_t> bytes) {
    m_size += bytes.size();
    while (!bytes.empty()) {
        if (m_window.capacity() < lzx::kWindowSize) {
            m_window.reserve(lzx::kWindowSize);
        }
        const std::size_t room = lzx::kWindowSize - m_window.size();
        const std::size_t take = std::min(room, bytes.size());
        const std::span<const std::uint8_t> piece = bytes.first(take);
        m_window.insert(m_window.end(), piece.begin(), piece.end());
        bytes = bytes.subspan(take);
        if (m_window.size() == lzx::kWindowSize) {
            m_window = m_worker->Submit(std::move(m_window));
        }
    }
}

LzxStream IncrementalLzx::Finish() {
    m_worker->Stop();
    if (m_worker->failure) {
        std::rethrow_exception(m_worker->failure);
    }
    if (!m_window.empty()) {
        m_worker->Compress(m_window);
    }
    m_window = {};
    m_worker->tables.reset();
    return std::move(m_worker->stream);
}

}  // namespace vellumar::lit
