/*
 * Grows only for a larger request, emptying first so that a throwing new leaves size 0 and no
 * block.
 */
#include "unzip/ByteBuffer.h"

#include <algorithm>

namespace vellumar::unzip {

unsigned char* ByteBuffer::Room(std::size_t size) {
    size = std::max<std::size_t>(size, 1);
    if (size > m_size) {
        m_data.reset();
        m_size = 0;
        m_data.reset(new unsigned char[size]);
        m_size = size;
    }
    return m_data.get();
}

}  // namespace vellumar::unzip
