#pragma once
// Memory for tables that are read and written all over, such as a
// compressor's match tables: one mapping aligned to whole 2 MB pages and
// asked for such pages, handed out front to back and given back all at
// once when the arena goes. In 4 KB pages a walk over such tables misses
// the address-translation cache at most steps, and on a virtual machine
// each miss walks two sets of page tables. A system that gives no large
// pages on request gives ordinary ones; what does not fit, or any block
// when the mapping cannot be had, comes from the upstream resource. Blocks
// are for tables sized once: one given back is not handed out again.
//
// One thread at a time.

#include <cstddef>
#include <memory_resource>

namespace vellumar {

inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

class LargePageArena final : public std::pmr::memory_resource {
  public:
    // Room for `bytes`, rounded up to whole large pages; 0 sends every
    // block upstream.
    explicit LargePageArena(std::size_t bytes,
                            std::pmr::memory_resource* upstream = std::pmr::new_delete_resource());
    ~LargePageArena() override;
    LargePageArena(const LargePageArena&) = delete;
    LargePageArena& operator=(const LargePageArena&) = delete;

    // The bytes the arena can hand out itself (0 when it has no mapping).
    std::size_t Capacity() const { return static_cast<std::size_t>(m_end - m_begin); }

  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;

    std::pmr::memory_resource* m_upstream;
    void* m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    std::byte* m_begin = nullptr;
    std::byte* m_end = nullptr;
    std::byte* m_next = nullptr;  // where the next block starts
};

}  // namespace vellumar
