#include "convert/Deployment.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/RuntimeError.h"
#include "convert/TempFolder.h"
#include "files/Main.h"
#include "unzip/cUnzip.h"

namespace vellumar {

namespace {
constexpr std::int32_t kObjectNotSet = 91;
}

Deployment::Deployment(ResourceLoader loader, Place place)
    : m_loader(std::move(loader)), m_place(std::move(place)) {}

Deployment::~Deployment() = default;

cUnzip& Deployment::Unzipper() {
    if (!m_unzip) {
        throw RuntimeError(kObjectNotSet, "Object variable or With block variable not set");
    }
    return *m_unzip;
}

std::string Deployment::Home() const {
    return m_place.home.empty() ? TempFolder::ConverterHome() : m_place.home;
}

std::string Deployment::ConverterProgram() const {
    return TempFolder::ConverterProgram(Home());
}

void Deployment::Deploy(Guard& guard, IEventPump& pump) {
    guard.Step(110, [&] { m_bytes = m_loader(); });
    if (guard.Test(112, [&] { return !Main::FileExists(TempFolder::ArchiveCopy(Home())); })) {
        guard.Step(112, [&] {
            Main::WriteBytesIfMissing(m_bytes, TempFolder::ArchiveCopy(Home()), pump);
        });
    }
    guard.Step(114, [&] {
        if (!m_place.programFolder.empty() && ::chdir(m_place.programFolder.c_str()) != 0) {
            RaiseErrno(errno);
        }
    });
    guard.Step(116, [&] { m_unzip = std::make_unique<cUnzip>(); });
    guard.Step(118, [&] { Unzipper().ZipFile(TempFolder::ArchiveCopy(Home())); });
    guard.Step(120, [&] { Unzipper().UseFolderNames(true); });
    guard.Step(122, [&] { Unzipper().UnzipFolder(TempFolder::ConverterFolder(Home())); });
    // A failed extraction shows later: every file then fails to convert.
    guard.Step(124, [&] { Unzipper().Unzip(); });
    guard.Step(126, [&] { Main::KillFile(TempFolder::ArchiveCopy(Home()), pump); });
}

void Deployment::Remove(Guard& guard, IEventPump& pump) {
    guard.Step(160, [&] {
        const std::string home = Home();
        Main::DeleteFolderTree(TempFolder::ConverterFolder(home), pump);
        // The private folder of a shared temporary folder goes when this run
        // was its last user; a home given by the caller is the caller's.
        if (m_place.home.empty() && home != TempFolder::Path()) {
            Main::RemoveFolder(home);
        }
    });
}

}  // namespace vellumar
