/*
 * Deploys the converter for one run as a chain of numbered statements passed to a Guard. The chain
 * loads the archive bytes, makes the run folder and writes the archive copy into it, optionally
 * changes into the program folder, unpacks the copy with cUnzip into the converter folder, and
 * then deletes the copy. DeployStep turns every statement after the first failure into a no-op and
 * keeps that failure's description for Failure(). The run folder is made lazily by MakeRunFolder
 * and shared by the path getters, which give empty values until it exists; Remove deletes the
 * converter folder and then releases the RunFolder.
 */
#include "convert/Deployment.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/ConverterEnvironment.h"
#include "base/RuntimeError.h"
#include "convert/RunFolder.h"
#include "convert/TempFolder.h"
#include "files/Main.h"
#include "unzip/cUnzip.h"

namespace vellumar {

namespace {

constexpr std::int32_t kObjectNotSet = 91;

// Less than this left means an extraction failed for want of space.
constexpr unsigned long long kNearlyFull = 1024ULL * 1024;

// A failing statvfs counts as not full, so the caller reports the generic access error instead.
// f_bavail times f_frsize is the space left to ordinary users: 200 blocks of 4096 bytes give
// 819200 bytes, under 1048576, so the folder counts as full.
bool NearlyFull(const std::string& folder) {
    struct statvfs fs {};
    return ::statvfs(folder.c_str(), &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kNearlyFull;
}

}  // namespace

Deployment::Deployment(ResourceLoader loader, Place place)
    : m_loader(std::move(loader)), m_place(std::move(place)) {}

Deployment::~Deployment() = default;

// Statements reach the unzipper only through here, so using it before statement 116 created it
// raises kObjectNotSet instead of dereferencing null.
cUnzip& Deployment::Unzipper() {
    if (!m_unzip) {
        throw RuntimeError(kObjectNotSet, "Object variable or With block variable not set");
    }
    return *m_unzip;
}

std::string Deployment::RunFolderPath() const {
    return m_runFolder ? m_runFolder->Path() : std::string();
}

std::string Deployment::ConverterProgram() const {
    return m_runFolder ? TempFolder::ConverterProgram(m_runFolder->Path()) : std::string();
}

std::vector<std::string> Deployment::ConverterEnvironment() const {
    if (!m_runFolder) {
        return {};
    }
    const std::string& folder = m_runFolder->Path();
    // Every front end gives the converter a PendingResult's name as its output.
    return {"TMPDIR=" + folder, "TEMP=" + folder, "TMP=" + folder,
            std::string(converterenv::kPrivateOutput) + "=1"};
}

std::vector<std::string> Deployment::Notes() const {
    return m_runFolder ? m_runFolder->Base().notes : std::vector<std::string>();
}

// The lambda records the description and rethrows, so the guard still reports the failure at this
// statement's own number.
void Deployment::DeployStep(Guard& guard, int line, const std::function<void()>& statement) {
    if (!m_failure.empty()) {
        return;
    }
    guard.Step(line, [&] {
        try {
            statement();
        } catch (...) {
            m_failure = CurrentExceptionAsRuntimeError().Description();
            throw;
        }
    });
}

void Deployment::MakeRunFolder() {
    // Calling it a second time keeps the existing folder and its lock instead of making another.
    if (m_runFolder) {
        return;
    }
    // Empty Place fields are resolved now, when the folder is made, not when the object was built.
    const std::string temp = m_place.temp.empty() ? TempFolder::Path() : m_place.temp;
    const std::string cache =
        m_place.cacheHome.empty() ? TempFolder::CacheHome() : m_place.cacheHome;
    m_runFolder = std::make_unique<RunFolder>(TempFolder::ChooseBase(temp, cache));
}

void Deployment::Deploy(Guard& guard, IEventPump& pump) {
    // The member starts out with a not-deployed message so that Failure() is non-empty before any
    // Deploy; clearing it here leaves "" only if every statement succeeds.
    m_failure.clear();
    DeployStep(guard, 110, [&] { m_bytes = m_loader(); });
    DeployStep(guard, 112, [&] {
        MakeRunFolder();
        Main::WriteBytesIfMissing(m_bytes, TempFolder::ArchiveCopy(m_runFolder->Path()), pump);
    });
    DeployStep(guard, 114, [&] {
        if (!m_place.programFolder.empty() && ::chdir(m_place.programFolder.c_str()) != 0) {
            RaiseErrno(errno);
        }
    });
    DeployStep(guard, 116, [&] { m_unzip = std::make_unique<cUnzip>(); });
    DeployStep(guard, 118,
               [&] { Unzipper().ZipFile(TempFolder::ArchiveCopy(m_runFolder->Path())); });
    DeployStep(guard, 120, [&] { Unzipper().UseFolderNames(true); });
    DeployStep(guard, 122,
               [&] { Unzipper().UnzipFolder(TempFolder::ConverterFolder(m_runFolder->Path())); });
    DeployStep(guard, 124, [&] {
        // A false result means the extraction failed. A nearly full run folder is reported as a
        // full disk; otherwise the unzipper's result code goes into the message.
        if (Unzipper().Unzip()) {
            return;
        }
        if (NearlyFull(m_runFolder->Path())) {
            Raise(err::kDiskFull);
        }
        throw RuntimeError(err::kPathFileAccess,
                           "The converter could not be unpacked (unzip result " +
                               std::to_string(Unzipper().LastResult()) + ")");
    });
    // The copy goes whether or not the extraction worked.
    if (m_runFolder) {
        // This uses guard.Step directly instead of DeployStep, so it runs even after an earlier
        // failure and never sets m_failure. The check above covers a failure at 110, which leaves
        // no folder to clean.
        guard.Step(126,
                   [&] { Main::KillFile(TempFolder::ArchiveCopy(m_runFolder->Path()), pump); });
    }
}

void Deployment::Remove(Guard& guard, IEventPump& pump) {
    guard.Step(160, [&] {
        if (m_runFolder) {
            Main::DeleteFolderTree(TempFolder::ConverterFolder(m_runFolder->Path()), pump);
            // Resetting lets RunFolder's destructor remove the rest and drop the lock; a second
            // Remove then does nothing.
            m_runFolder.reset();
        }
    });
}

}  // namespace vellumar
