/*
 * Builds the sealing from MsSha1 and SealDes. DeriveSealingKey hashes /meta and DRMSource and
 * folds the digest to a DES key. SealBookKey uses that key to encrypt sixteen zero bytes, and
 * UnsealBookKey uses it to decrypt DRMSealed, taking the book key from bytes 1 to 8 when byte 0 is
 * zero.
 */
#include "lit/Sealing.h"

#include <string_view>

#include "lit/MsSha1.h"
#include "lit/SealDes.h"

namespace vellumar::lit {

namespace {

void UpdatePadded(MsSha1& hash, std::span<const std::uint8_t> data) {
    hash.Update(data);
    const std::uint8_t zeros[64] = {};
    // Zeros go only up to the next multiple of 64: 70 bytes get 58, 64 bytes get none, and empty
    // data adds nothing.
    if (const std::size_t tail = data.size() % 64; tail != 0) {
        hash.Update({zeros, 64 - tail});
    }
}

Bytes PadToBlocks(std::span<const std::uint8_t> data) {
    Bytes padded(data.begin(), data.end());
    // Rounds up to whole 8-byte blocks: 13 bytes become 16, and empty stays empty.
    padded.resize((data.size() + 7) / 8 * 8, 0);
    return padded;
}

Bytes Transform(const DesKey& key, std::span<const std::uint8_t> data,
                SealDes::Direction direction) {
    Bytes out = PadToBlocks(data);
    const SealDes cipher(key, direction);
    // Each block is transformed on its own (ECB), in place.
    for (std::size_t at = 0; at < out.size(); at += 8) {
        cipher.Apply(out.data() + at);
    }
    return out;
}

}  // namespace

Bytes DefaultDrmSource() {
    Bytes source;
    // Each character becomes one 16-bit unit, then a zero unit ends the text.
    for (char c : std::string_view("Sealed by Vellumar")) {
        PutU16(source, static_cast<std::uint16_t>(c));
    }
    PutU16(source, 0);
    return source;
}

DesKey DeriveSealingKey(std::span<const std::uint8_t> meta,
                        std::span<const std::uint8_t> drmSource) {
    MsSha1 hash;
    // The two zero bytes count toward the padding: 62 bytes of /meta make exactly 64 and get no
    // zeros added.
    Bytes prefixedMeta(2, 0);
    PutBytes(prefixedMeta, meta);
    UpdatePadded(hash, prefixedMeta);
    UpdatePadded(hash, drmSource);
    const auto digest = hash.Digest();
    DesKey key{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Digest byte i is XORed into key[i % 8], so key bytes 0 to 3 take three digest bytes each
        // and bytes 4 to 7 take two.
        key[i % key.size()] ^= digest[i];
    }
    return key;
}

Bytes DesEncrypt(const DesKey& key, std::span<const std::uint8_t> data) {
    return Transform(key, data, SealDes::Direction::Encrypt);
}

Bytes DesDecrypt(const DesKey& key, std::span<const std::uint8_t> data) {
    return Transform(key, data, SealDes::Direction::Decrypt);
}

Bytes SealBookKey(std::span<const std::uint8_t> meta, std::span<const std::uint8_t> drmSource) {
    // Plain byte 0 comes back as the zero that UnsealBookKey checks, and bytes 1 to 8 form the
    // zero book key.
    const Bytes zeros(16, 0);
    return DesEncrypt(DeriveSealingKey(meta, drmSource), zeros);
}

std::optional<DesKey> UnsealBookKey(std::span<const std::uint8_t> meta,
                                    std::span<const std::uint8_t> drmSource,
                                    std::span<const std::uint8_t> sealed) {
    // Nine bytes cover the check byte and the eight key bytes; decryption then pads to whole
    // blocks, so plain has at least 16 bytes to index.
    if (sealed.size() < 9) {
        return std::nullopt;
    }
    const Bytes plain = DesDecrypt(DeriveSealingKey(meta, drmSource), sealed);
    if (plain[0] != 0) {
        return std::nullopt;
    }
    DesKey bookKey{};
    std::copy(plain.begin() + 1, plain.begin() + 9, bookKey.begin());
    return bookKey;
}

}  // namespace vellumar::lit
