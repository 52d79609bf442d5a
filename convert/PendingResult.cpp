#include "convert/PendingResult.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/RuntimeError.h"
#include "files/Main.h"

namespace vellumar {

namespace {

constexpr std::size_t kLongestName = 255;
constexpr std::string_view kSuffix = ".part.lit";
constexpr int kAttempts = 64;

std::string RandomPart() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string part(6, 'x');
    for (char& c : part) {
        c = kChars[pick(generator)];
    }
    return part;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string PendingResultName(const std::string& output, const std::string& unique) {
    std::string stem = Main::StripExtension(Main::FileNamePart(output));
    const std::size_t fixed = 1 + 1 + unique.size() + kSuffix.size();  // ".", ".", unique
    if (stem.size() + fixed > kLongestName) {
        std::size_t keep = kLongestName - fixed;
        while (keep > 0 && IsContinuationByte(stem[keep])) {
            --keep;
        }
        stem.resize(keep);
    }
    return Main::JoinPath(Main::FolderPart(output),
                          "." + stem + "." + unique + std::string(kSuffix));
}

PendingResult::PendingResult(std::string output) : m_output(std::move(output)) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = PendingResultName(m_output, RandomPart());
        // Mode as for any new file, so the result gets the user's usual rights.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_temp = candidate;
            return;
        }
        error = errno;
    }
    RaiseErrno(error, m_output);
}

PendingResult::~PendingResult() {
    Discard();
}

bool PendingResult::HasContent() const {
    struct stat info {};
    return !m_temp.empty() && ::lstat(m_temp.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size > 0;
}

std::string PendingResult::Commit() {
    if (m_temp.empty()) {
        return "the result was already dealt with";
    }
    if (::rename(m_temp.c_str(), m_output.c_str()) == 0) {
        m_temp.clear();
        return {};
    }
    const std::string reason =
        std::string("the result could not be put in place (") + std::strerror(errno) + ")";
    Discard();
    return reason;
}

void PendingResult::Discard() {
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

}  // namespace vellumar
