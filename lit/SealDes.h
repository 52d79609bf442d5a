#pragma once
// The block cipher of the sealing. LIT readers do not use standard DES: the
// key schedule, the initial and final permutations, the expansion and the
// eight S-boxes are the standard ones, but each S-box reads its six input
// bits in reverse order, and the permutation that follows the S-boxes is a
// different one. Found by comparing readers' output with standard DES; no
// library offers this variant, so it is written here.

#include <array>
#include <cstdint>

namespace vellumar::lit {

class SealDes final {
  public:
    enum class Direction { Encrypt, Decrypt };

    SealDes(const std::array<std::uint8_t, 8>& key, Direction direction);

    // Transforms one 8-byte block in place.
    void Apply(std::uint8_t* block) const;

  private:
    std::array<std::uint64_t, 16> m_roundKeys{};  // 48 bits each, in use order
};

}  // namespace vellumar::lit
