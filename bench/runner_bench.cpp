// Starts a trivial program N times through RunAndWait, the way the conversion
// run starts the converter, and prints the wall time in seconds.
//   vellumar-bench-runner [N] [PROGRAM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/EventPump.h"
#include "process/modProcess.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string program = argc > 2 ? argv[2] : "/bin/true";
    vellumar::PollEventPump pump;
    const vellumar::modProcess::CommandLine command{program, {}};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        const std::int32_t code =
            vellumar::modProcess::RunAndWait(command, 0, nullptr, "", 0, 1, pump);
        if (code != 0) {
            std::fprintf(stderr, "run %d ended with %d\n", i, int(code));
            return 1;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
}
