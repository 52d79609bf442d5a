#include <gtest/gtest.h>

#include "unzip/UnzipRun.h"

namespace vellumar::unzip {
namespace {

struct CountCase {
    const char* forced;
    unsigned hardware;
    unsigned expected;
};

// The environment's value is taken only when it is a plain number, and never
// above the cap; everything else falls back to the cores' rule.
TEST(UnzipWorkerCount, TakesOnlySaneValuesFromTheEnvironment) {
    const CountCase cases[] = {
        {nullptr, 8, 3},       {nullptr, 2, 1},
        {nullptr, 1, 1},       {nullptr, 0, 1},
        {"0", 8, 0},           {"5", 2, 5},
        {"64", 2, 64},         {"65", 2, 64},
        {"4000000000", 2, 64}, {"99999999999999999999999", 2, 64},
        {"-1", 4, 3},          {"-4000000000", 4, 3},
        {"+2", 4, 3},          {"", 4, 3},
        {"two", 4, 3},         {"2x", 4, 3},
        {" 2", 4, 3},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(UnzipWorkerCount(c.forced, c.hardware), c.expected)
            << "forced=" << (c.forced != nullptr ? c.forced : "(unset)")
            << " hardware=" << c.hardware;
    }
}

}  // namespace
}  // namespace vellumar::unzip
