#pragma once

#include <string>

namespace vellumar {

// The folder of the running program file (links resolved), without a trailing
// separator. Raises 76 when the kernel does not say where the program is.
std::string ProgramFolder();

// The folder of the program's companion files (pointers, icon, samples):
// installed, the programs stand in bin/ and their data in share/vellumar/, so
// it is `programFolder` followed by `dataFromProgram` (the relative path
// between the two, fixed when building) when that is a folder; in a build
// tree, the data stands beside the programs, so it is `programFolder` itself.
std::string CompanionFolderOf(const std::string& programFolder, const std::string& dataFromProgram);

// CompanionFolderOf(ProgramFolder(), the installed layout's relative path).
// Raises as ProgramFolder does.
std::string CompanionFolder();

}  // namespace vellumar
