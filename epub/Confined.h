#pragma once
// Work that a hostile book can make spin or allocate without bound inside a
// library we do not control (librsvg's filters and pictures), run in a child
// process of its own under a CPU-time and a memory limit and a wall-clock
// deadline, so that it costs at most those. The child ends with us.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace vellumar::epub {

struct ConfinedLimits {
    double seconds = 5;                    // CPU time, and twice that of wall-clock time
    std::uint64_t memory = 1024ULL << 20;  // address space on top of what we use now
};

// Why the work gave no result.
struct ConfinedFailure {
    enum class Kind {
        Failed,    // the work itself said no (returned nullopt), with its reason
        TooSlow,   // past its time
        TooLarge,  // past its memory, or it crashed on the way
    };
    Kind kind = Kind::Failed;
    std::string why;
};

// Calls `work` in a forked child and returns what it returned (the bytes it
// made), or why not. `work` returns its result or, to fail, a failure of
// kind Failed with a reason.
// `cpuSeconds`, when given, receives the CPU time the child spent, which,
// unlike the time on the clock, does not grow with the load of the machine.
using ConfinedWork = std::function<std::variant<std::string, ConfinedFailure>()>;
std::variant<std::string, ConfinedFailure> RunConfined(const ConfinedWork& work,
                                                       const ConfinedLimits& limits,
                                                       double* cpuSeconds = nullptr);

}  // namespace vellumar::epub
