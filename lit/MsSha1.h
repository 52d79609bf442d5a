#pragma once
// The hash the format derives its sealing key from: SHA-1 with its own start
// values and with the round function swapped in nine of the eighty rounds
// (two of them use (b + c) ^ c, a function SHA-1 does not have). Padding,
// length field, message schedule and constants are those of SHA-1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vellumar::lit {

class MsSha1 final {
  public:
    MsSha1();
    void Update(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, 20> Digest() const;  // does not change the state

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 5> m_h;
    std::array<std::uint8_t, 64> m_pending{};
    std::size_t m_pendingSize = 0;
    std::uint64_t m_length = 0;  // bytes hashed so far
};

}  // namespace vellumar::lit
