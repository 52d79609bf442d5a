/*
 * Turns one unencrypted ZIP entry, stored or deflated, into bytes for a caller's sink while
 * holding it to its declared size and CRC. Stored data goes through in pieces. Deflated entries
 * within the limit are inflated in one libdeflate call, and larger ones stream through zlib a
 * megabyte at a time. Buffers kept in the decoder are reused from call to call. Failed checks
 * return UZP_ENTRY_ERROR with a message.
 */
#include "unzip/EntryDecoder.h"

#include "unzip/UnzipLibrary.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace vellumar::unzip {

namespace {

// One megabyte: the input chunk and the output window of the streaming path.
constexpr std::size_t kPiece = 1U << 20;
// Stored data goes through in pieces that stay in the processor's cache
// between reading, checking and writing.
constexpr std::size_t kStoredPiece = 256U << 10;

Status Failure(const std::string& message) {
    return {UZP_ENTRY_ERROR, message};
}

Status CheckCrc(const ZipEntry& entry, std::uint32_t crc) {
    if (crc != entry.crc) {
        return Failure("CRC mismatch");
    }
    return {};
}

// Owns a zlib inflate stream.
class RawInflateStream final {
  public:
    // Negative window bits select raw deflate without a zlib header, the form ZIP stores. A failed
    // init leaves m_ready false, and the destructor then skips inflateEnd.
    RawInflateStream() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~RawInflateStream() {
        if (m_ready) {
            inflateEnd(&m_stream);
        }
    }
    RawInflateStream(const RawInflateStream&) = delete;
    RawInflateStream& operator=(const RawInflateStream&) = delete;
    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

  private:
    z_stream m_stream{};
    bool m_ready = false;
};

}  // namespace

// Throws on allocation failure, so a constructed decoder always has an inflater.
EntryDecoder::EntryDecoder() : m_inflater(libdeflate_alloc_decompressor()) {
    if (m_inflater == nullptr) {
        throw std::bad_alloc();
    }
}

EntryDecoder::~EntryDecoder() {
    libdeflate_free_decompressor(m_inflater);
}

bool EntryDecoder::Handles(const ZipEntry& entry) {
    return !entry.Encrypted() && (entry.method == 0 || entry.method == 8);
}

// Both sizes must be within kWholeBufferLimit, which bounds the memory the one-call path takes.
bool EntryDecoder::InOnePiece(const ZipEntry& entry) {
    return entry.size <= kWholeBufferLimit && entry.packedSize <= kWholeBufferLimit;
}

Status EntryDecoder::Decode(const ZipArchive& archive, const ZipEntry& entry,
                            const EntrySink& sink) {
    try {
        if (entry.method == 0) {
            return DecodeStored(archive, entry, sink);
        }
        if (InOnePiece(entry)) {
            return DecodeWhole(archive, entry, sink);
        }
        return DecodeStreaming(archive, entry, sink);
    } catch (const std::bad_alloc&) {
        return {UZP_NO_MEMORY, "out of memory"};
    }
}

Status EntryDecoder::DecodeTo(const ZipArchive& archive, const ZipEntry& entry, std::string& out) {
    try {
        // Inflates straight into the string's storage, skipping a copy through m_out.
        if (entry.method == 8 && InOnePiece(entry)) {
            out.resize(static_cast<std::size_t>(entry.size));
            return InflateWhole(archive, entry, reinterpret_cast<unsigned char*>(out.data()));
        }
        out.clear();
        out.reserve(static_cast<std::size_t>(entry.size));
    } catch (const std::bad_alloc&) {
        return {UZP_NO_MEMORY, "out of memory"};
    }
    return Decode(archive, entry, [&out](const unsigned char* data, std::size_t size) {
        out.append(reinterpret_cast<const char*>(data), size);
        return Status{};
    });
}

Status EntryDecoder::DecodeStored(const ZipArchive& archive, const ZipEntry& entry,
                                  const EntrySink& sink) {
    // A stored entry must have equal packed and real sizes; s.bin declared as 3 with 10 packed
    // bytes fails here.
    if (entry.packedSize != entry.size) {
        return Failure("stored data disagrees with the declared size");
    }
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    // The CRC runs on piece by piece, each call continuing from the last value. A size-0 entry
    // skips the loop and compares a CRC of 0.
    while (done < entry.size) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - done, kStoredPiece));
        const unsigned char* data = archive.Read(entry.dataOffset + done, n, m_in);
        if (data == nullptr) {
            return Failure("archive truncated");
        }
        crc = libdeflate_crc32(crc, data, n);
        // A sink failure ends the entry at once with the sink's own status.
        if (Status written = sink(data, n); !written.Ok()) {
            return written;
        }
        done += n;
    }
    return CheckCrc(entry, crc);
}

Status EntryDecoder::DecodeWhole(const ZipArchive& archive, const ZipEntry& entry,
                                 const EntrySink& sink) {
    unsigned char* out = m_out.Room(static_cast<std::size_t>(entry.size));
    if (Status inflated = InflateWhole(archive, entry, out); !inflated.Ok()) {
        return inflated;
    }
    return sink(out, static_cast<std::size_t>(entry.size));
}

Status EntryDecoder::InflateWhole(const ZipArchive& archive, const ZipEntry& entry,
                                  unsigned char* out) {
    const auto packed = static_cast<std::size_t>(entry.packedSize);
    const unsigned char* in = archive.Read(entry.dataOffset, packed, m_in);
    if (in == nullptr) {
        return Failure("archive truncated");
    }
    std::size_t used = 0;
    std::size_t made = 0;
    // The output limit is the declared size, so extra data returns LIBDEFLATE_INSUFFICIENT_SPACE;
    // 6000 real bytes against a declared 5999 fail as longer.
    const libdeflate_result r = libdeflate_deflate_decompress_ex(
        m_inflater, in, packed, out, static_cast<std::size_t>(entry.size), &used, &made);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
        return Failure("data longer than the declared size");
    }
    if (r != LIBDEFLATE_SUCCESS) {
        return Failure("damaged compressed data");
    }
    // Success with less output, such as 6000 made against a declared 6009, counts as shorter data.
    if (made != entry.size) {
        return Failure("data shorter than the declared size");
    }
    return CheckCrc(entry, libdeflate_crc32(0, out, made));
}

Status EntryDecoder::DecodeStreaming(const ZipArchive& archive, const ZipEntry& entry,
                                     const EntrySink& sink) {
    RawInflateStream inflater;
    if (!inflater.Ready()) {
        return {UZP_NO_MEMORY, "out of memory"};
    }
    z_stream& z = inflater.Stream();
    unsigned char* out = m_out.Room(kPiece);
    std::uint64_t read = 0;
    std::uint64_t made = 0;
    std::uint32_t crc = 0;
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        // Input is refilled only once zlib has used all of the previous chunk.
        if (z.avail_in == 0) {
            // All packed bytes are in and the stream has not ended, so the data stops too early.
            if (read == entry.packedSize) {
                return Failure("compressed data ends early");
            }
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(entry.packedSize - read, kPiece));
            const unsigned char* in = archive.Read(entry.dataOffset + read, n, m_in);
            if (in == nullptr) {
                return Failure("archive truncated");
            }
            read += n;
            // zlib's next_in is not const, though inflate only reads through it.
            z.next_in = const_cast<unsigned char*>(in);
            z.avail_in = static_cast<uInt>(n);
        }
        // The window is reused each round, so the sink must take its bytes before the next
        // inflate.
        z.next_out = out;
        z.avail_out = static_cast<uInt>(kPiece);
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) {
            return Failure("damaged compressed data");
        }
        const std::size_t n = kPiece - z.avail_out;
        // Checked before made grows, so made never passes entry.size and the subtraction cannot
        // wrap. With a declared 1 MB, the first round may fill the whole window, and any further
        // byte fails here before reaching the sink.
        if (n > entry.size - made) {
            return Failure("data longer than the declared size");
        }
        made += n;
        crc = libdeflate_crc32(crc, out, n);
        if (Status written = sink(out, n); !written.Ok()) {
            return written;
        }
    }
    if (made != entry.size) {
        return Failure("data shorter than the declared size");
    }
    return CheckCrc(entry, crc);
}

}  // namespace vellumar::unzip
