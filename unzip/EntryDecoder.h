#pragma once

#include "unzip/ByteBuffer.h"
#include "unzip/Status.h"
#include "unzip/ZipArchive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct libdeflate_decompressor;

namespace vellumar::unzip {

// Receives an entry's bytes in order; says whether they could be written.
using EntrySink = std::function<Status(const unsigned char* data, std::size_t size)>;

// Turns the data of a stored or deflated entry into its bytes and checks them
// against the declared size and CRC. Entries up to kWholeBufferLimit are
// inflated in one piece, larger ones in fixed-size pieces, so memory stays
// bounded whatever the archive declares. One decoder per thread.
class EntryDecoder final {
  public:
    static constexpr std::uint64_t kWholeBufferLimit = 16U << 20;

    EntryDecoder();
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // True for the entries this decoder reads: unencrypted, stored or deflated.
    static bool Handles(const ZipEntry& entry);

    // The archive's layout must have been checked (data offsets known).
    Status Decode(const ZipArchive& archive, const ZipEntry& entry, const EntrySink& sink);
    // The same into `out`, which it replaces: an entry inflated in one piece
    // is inflated right there, without a copy through a sink.
    Status DecodeTo(const ZipArchive& archive, const ZipEntry& entry, std::string& out);

  private:
    // Whether a deflated entry is inflated in one piece rather than streamed.
    static bool InOnePiece(const ZipEntry& entry);
    Status DecodeStored(const ZipArchive& archive, const ZipEntry& entry, const EntrySink& sink);
    Status DecodeWhole(const ZipArchive& archive, const ZipEntry& entry, const EntrySink& sink);
    // Inflates the entry into `out`, room for its declared size, and checks it.
    Status InflateWhole(const ZipArchive& archive, const ZipEntry& entry, unsigned char* out);
    Status DecodeStreaming(const ZipArchive& archive, const ZipEntry& entry, const EntrySink& sink);

    libdeflate_decompressor* m_inflater;
    ByteBuffer m_in;
    ByteBuffer m_out;
};

}  // namespace vellumar::unzip
