#include "base/LargePageArena.h"

#include <sys/mman.h>

#include <cstdint>

namespace vellumar {

LargePageArena::LargePageArena(std::size_t bytes, std::pmr::memory_resource* upstream)
    : m_upstream(upstream) {
    if (bytes == 0) {
        return;
    }
    const std::size_t room = (bytes + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
    // One large page more than the room, so that an aligned run of it lies
    // inside; the mapping stays whole (the unused ends are never touched).
    const std::size_t size = room + kLargePageSize;
    void* mapping =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return;
    }
    m_mapping = mapping;
    m_mappingSize = size;
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (address + kLargePageSize - 1) & ~(kLargePageSize - 1);
    m_begin = static_cast<std::byte*>(mapping) + (aligned - address);
    m_end = m_begin + room;
    m_next = m_begin;
    // Refused where the kernel has no large pages; ordinary ones serve then.
    (void)::madvise(m_begin, room, MADV_HUGEPAGE);
}

LargePageArena::~LargePageArena() {
    if (m_mapping != nullptr) {
        ::munmap(m_mapping, m_mappingSize);
    }
}

void* LargePageArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    const auto next = reinterpret_cast<std::uintptr_t>(m_next);
    const std::uintptr_t start = (next + alignment - 1) & ~(alignment - 1);
    if (m_begin != nullptr && start >= next &&
        bytes <= static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(m_end) - start)) {
        std::byte* block = m_next + (start - next);
        m_next = block + bytes;
        return block;
    }
    return m_upstream->allocate(bytes, alignment);
}

void LargePageArena::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (address >= reinterpret_cast<std::uintptr_t>(m_begin) &&
        address < reinterpret_cast<std::uintptr_t>(m_end)) {
        return;  // goes with the arena
    }
    m_upstream->deallocate(block, bytes, alignment);
}

bool LargePageArena::do_is_equal(const std::pmr::memory_resource& other) const noexcept {
    return this == &other;
}

}  // namespace vellumar
