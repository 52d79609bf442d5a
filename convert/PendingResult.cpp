/*
 * Writes each conversion result through a hidden temporary file beside the final name. The
 * constructor first removes unlocked leftovers for the same output, then creates a fresh name
 * exclusively and holds an flock on it through m_lock. Commit renames the file over the output,
 * while Discard and the destructor unlink it. PendingResultName builds the name within 255 bytes,
 * and IsPendingResultName recognises such names so that RemoveAbandoned can find leftovers.
 */
#include "convert/PendingResult.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
constexpr std::size_t kUniqueLength = 6;

std::string RandomPart() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    // sizeof kChars counts the terminating NUL, so subtracting 2 gives 61, the index of the last
    // of the 62 letters and digits.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string part(kUniqueLength, 'x');
    for (char& c : part) {
        c = kChars[pick(generator)];
    }
    return part;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes the temporary files of `output` that no living PendingResult
// holds: those of runs that were killed before they could clean up.
void RemoveAbandoned(const std::string& output) {
    const std::string folder = Main::FolderPart(output);
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!IsPendingResultName(output, name)) {
            continue;
        }
        const std::string path = Main::JoinPath(folder, name);
        // O_NOFOLLOW skips a link bearing a matching name, and O_NONBLOCK keeps a FIFO from
        // blocking the open; the S_ISREG check below then passes it over.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        // A living PendingResult holds its lock, so LOCK_NB fails there and only unheld files are
        // unlinked.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace

std::string PendingResultName(const std::string& output, const std::string& unique) {
    std::string stem = Main::StripExtension(Main::FileNamePart(output));
    // With a 6-byte unique part and the 9-byte suffix, fixed is 17, so a stem is cut to 238 bytes.
    // When byte 238 is a continuation byte, keep steps back to that character's first byte, so no
    // partial UTF-8 sequence is left.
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

bool IsPendingResultName(const std::string& output, const std::string& name) {
    // For "/d/book.lit" the example is ".book.xxxxxx.part.lit", 21 bytes long, and its unique part
    // starts at 21 - 9 - 6 = 6. Names must match it byte for byte except there.
    const std::string example =
        Main::FileNamePart(PendingResultName(output, std::string(kUniqueLength, 'x')));
    if (name.size() != example.size()) {
        return false;
    }
    const std::size_t unique = example.size() - kSuffix.size() - kUniqueLength;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool inUnique = i >= unique && i < unique + kUniqueLength;
        if (inUnique ? !IsAsciiAlnum(name[i]) : name[i] != example[i]) {
            return false;
        }
    }
    return true;
}

PendingResult::PendingResult(std::string output) : m_output(std::move(output)) {
    RemoveAbandoned(m_output);
    int error = EEXIST;
    // Only EEXIST tries another random name, up to 64 times; any other errno ends the loop and is
    // raised at once.
    for (int attempt = 0; attempt < kAttempts && error == EEXIST; ++attempt) {
        const std::string candidate = PendingResultName(m_output, RandomPart());
        // Mode as for any new file, so the result gets the user's usual rights.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_lock.Reset(fd);
            ::flock(fd, LOCK_EX | LOCK_NB);  // only this object knows the name yet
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

std::string PendingResult::InFinalName(std::string text) const {
    // The search resumes after the inserted output name, so the output's own text is not searched
    // again.
    for (std::size_t at = text.find(m_temp); at != std::string::npos;
         at = text.find(m_temp, at + m_output.size())) {
        text.replace(at, m_temp.size(), m_output);
    }
    return text;
}

bool PendingResult::HasContent() const {
    struct stat info {};
    // lstat keeps a link from counting. The empty file the constructor made means the converter
    // wrote nothing.
    return !m_temp.empty() && ::lstat(m_temp.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size > 0;
}

std::string PendingResult::Commit() {
    if (m_temp.empty()) {
        return "the result was already dealt with";
    }
    // The temporary file lies in the output's folder, so rename replaces the old result in one
    // step; the lock goes only afterwards.
    if (::rename(m_temp.c_str(), m_output.c_str()) == 0) {
        m_temp.clear();
        m_lock.Reset();
        return {};
    }
    // errno is read before Discard, whose unlink may change it.
    std::string reason =
        std::string("the result could not be put in place (") + std::strerror(errno) + ")";
    Discard();
    return reason;
}

void PendingResult::Discard() {
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    // The lock is dropped only after the unlink, so no other run finds this file existing and
    // unlocked.
    m_lock.Reset();
}

}  // namespace vellumar
