#pragma once

#include <cstdint>
#include <string>

namespace vellumar::unzip {

// How a step inside the unzip layer ended: a UZP_ result and, when it is not
// UZP_OK, a message saying why. The one error shape of the layer's internals;
// errno values and library codes are turned into it where they arise.
struct Status {
    std::int32_t code = 0;
    std::string message;
    bool Ok() const { return code == 0; }
};

// The status of a write that failed with errno value `error`.
Status WriteFailure(int error);

}  // namespace vellumar::unzip
