#pragma once

#include <cstddef>
#include <memory>

namespace vellumar::unzip {

// Room for bytes that are about to be overwritten: it grows as needed, keeps
// what it has from one use to the next, and is never cleared, since filling
// fresh memory with zeros first costs as much as the work done in it.
class ByteBuffer final {
  public:
    // At least `size` bytes (one when `size` is 0); what they hold is unset.
    unsigned char* Room(std::size_t size);

  private:
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_size = 0;
};

}  // namespace vellumar::unzip
