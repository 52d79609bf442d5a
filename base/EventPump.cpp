/*
 * Waits with poll(2) for programs without a window, keeping one deadline across interrupted calls.
 */
#include "base/EventPump.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace vellumar {

void PollEventPump::WaitFor(std::chrono::milliseconds timeout, std::span<const int> wakeFds) {
    std::vector<pollfd> fds;
    fds.reserve(wakeFds.size());
    for (int fd : wakeFds) {
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    // A fixed deadline means a retry after EINTR waits only the time that is left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A spent deadline polls with timeout 0 and returns at once; with no descriptors poll only
        // sleeps.
        const int rc = ::poll(fds.data(), fds.size(), left.count() > 0 ? int(left.count()) : 0);
        // Every result other than EINTR ends the wait, errors included.
        if (rc >= 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace vellumar
