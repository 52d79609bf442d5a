#pragma once

#include <unistd.h>

#include <utility>

namespace vellumar {

// Owns one file descriptor and closes it when it goes; -1 owns nothing. The
// one owner of plain descriptors in the program.
class UniqueFd final {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

    // Gives up ownership without closing.
    int Release() { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (if any) and owns `fd` instead.
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

    // Closes now and returns close(2)'s result (0 when nothing was held), for
    // writers that must know whether the data reached the file.
    int Close() { return m_fd >= 0 ? ::close(std::exchange(m_fd, -1)) : 0; }

  private:
    int m_fd = -1;
};

}  // namespace vellumar
