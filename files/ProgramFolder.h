#pragma once

#include <string>

namespace vellumar {

// The folder of the running program file (links resolved), without a trailing
// separator: the companion files stand beside it. Raises 76 when the kernel
// does not say where the program is.
std::string ProgramFolder();

}  // namespace vellumar
