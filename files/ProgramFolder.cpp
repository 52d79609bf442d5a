#include "files/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "base/RuntimeError.h"

namespace vellumar {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw RuntimeError(err::kPathNotFound, "The program's own folder cannot be found");
    }
    return program.parent_path().string();
}

}  // namespace vellumar
