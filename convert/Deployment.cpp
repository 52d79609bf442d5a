#include "convert/Deployment.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "base/RuntimeError.h"
#include "convert/Main.h"
#include "convert/TempFolder.h"
#include "unzip/cUnzip.h"

namespace vellumar {

namespace {
constexpr std::int32_t kObjectNotSet = 91;
}

Deployment::Deployment(ResourceLoader loader, std::string programFolder)
    : m_loader(std::move(loader)), m_programFolder(std::move(programFolder)) {}

Deployment::~Deployment() = default;

cUnzip& Deployment::Unzipper() {
    if (!m_unzip) {
        throw RuntimeError(kObjectNotSet, "Object variable or With block variable not set");
    }
    return *m_unzip;
}

void Deployment::Deploy(Guard& guard, IEventPump& pump) {
    guard.Step(110, [&] { m_bytes = m_loader(); });
    if (guard.Test(112, [] { return !Main::FileExists(TempFolder::ArchiveCopy()); })) {
        guard.Step(112,
                   [&] { Main::WriteBytesIfMissing(m_bytes, TempFolder::ArchiveCopy(), pump); });
    }
    guard.Step(114, [&] {
        if (::chdir(m_programFolder.c_str()) != 0) {
            RaiseErrno(errno);
        }
    });
    guard.Step(116, [&] { m_unzip = std::make_unique<cUnzip>(); });
    guard.Step(118, [&] { Unzipper().ZipFile(TempFolder::ArchiveCopy()); });
    guard.Step(120, [&] { Unzipper().UseFolderNames(true); });
    guard.Step(122, [&] { Unzipper().UnzipFolder(TempFolder::ConverterFolder()); });
    // A failed extraction shows later: every file then fails to convert.
    guard.Step(124, [&] { Unzipper().Unzip(); });
    guard.Step(126, [&] { Main::KillFile(TempFolder::ArchiveCopy(), pump); });
}

void Deployment::Remove(Guard& guard, IEventPump& pump) {
    guard.Step(160, [&] {
        Main::DeleteFolderTree(TempFolder::ConverterFolder(), pump);
        const std::string home = TempFolder::ConverterHome();
        if (home != TempFolder::Path()) {
            Main::RemoveFolder(home);
        }
    });
}

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw RuntimeError(err::kPathNotFound, "The program's own folder cannot be found");
    }
    return program.parent_path().string();
}

}  // namespace vellumar
