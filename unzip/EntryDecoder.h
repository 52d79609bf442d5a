#pragma once

#include "unzip/ByteBuffer.h"
#include "unzip/ZipArchive.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct libdeflate_decompressor;

namespace vellumar::unzip {

// How decoding or writing one entry ended: a UZP_ result and, when it is not
// UZP_OK, a message saying why.
struct EntryStatus {
    std::int32_t code = 0;
    std::string message;
    bool Ok() const { return code == 0; }
};

// Receives an entry's bytes in order; returns 0, or an errno value when the
// bytes could not be written.
using EntrySink = std::function<int(const unsigned char* data, std::size_t size)>;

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
    EntryStatus Decode(const ZipArchive& archive, const ZipEntry& entry, const EntrySink& sink);

  private:
    EntryStatus DecodeStored(const ZipArchive& archive, const ZipEntry& entry,
                             const EntrySink& sink);
    EntryStatus DecodeWhole(const ZipArchive& archive, const ZipEntry& entry,
                            const EntrySink& sink);
    EntryStatus DecodeStreaming(const ZipArchive& archive, const ZipEntry& entry,
                                const EntrySink& sink);

    libdeflate_decompressor* m_inflater;
    ByteBuffer m_in;
    ByteBuffer m_out;
};

// The status of a sink that failed with errno value `error`.
EntryStatus WriteFailure(int error);

}  // namespace vellumar::unzip
