#pragma once
// The sealing every LIT file carries even when it is not protected: a DES key
// derived from /meta and /DRMStorage/DRMSource seals the book key (eight zero
// bytes here) into /DRMStorage/DRMSealed; readers unseal it and refuse the
// book when the first byte does not come back as zero. The book key then
// decrypts the DES sections.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "lit/Bytes.h"

namespace vellumar::lit {

using DesKey = std::array<std::uint8_t, 8>;

// The text this writer stores as DRMSource (UTF-16LE with its terminator).
Bytes DefaultDrmSource();

// The key /meta and DRMSource give: the hash of both (each padded with zeros
// to 64 bytes, two zero bytes in front of /meta) folded to eight bytes.
DesKey DeriveSealingKey(std::span<const std::uint8_t> meta,
                        std::span<const std::uint8_t> drmSource);

// DES in ECB mode; input is padded with zeros to whole 8-byte blocks.
Bytes DesEncrypt(const DesKey& key, std::span<const std::uint8_t> data);
Bytes DesDecrypt(const DesKey& key, std::span<const std::uint8_t> data);

// DRMSealed for a zero book key.
Bytes SealBookKey(std::span<const std::uint8_t> meta, std::span<const std::uint8_t> drmSource);

// The book key DRMSealed holds, or nullopt when the sealing does not check out.
std::optional<DesKey> UnsealBookKey(std::span<const std::uint8_t> meta,
                                    std::span<const std::uint8_t> drmSource,
                                    std::span<const std::uint8_t> sealed);

}  // namespace vellumar::lit
