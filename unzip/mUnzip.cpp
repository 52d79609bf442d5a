/*
 * Bridges the program's unzipper objects and a C-style unzip library. CallUnzipDll turns an
 * UnzipOptions and two name vectors into the library's record and name arrays, runs the entry
 * point held in g_singleEntryUnzip, then copies the record and the names back. During that call
 * the library invokes the five callbacks. They find their cUnzip through g_currentUnzipper, which
 * is set at the start of each run, and they convert path separators between the library's "/" and
 * the program's "\". g_passwordGivenUp carries a refused password across the callbacks of one run,
 * and DateSerial turns listed entry dates into day numbers counted from 30 December 1899.
 */
#include "unzip/mUnzip.h"

#include "base/RuntimeError.h"
#include "unzip/cUnzip.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace vellumar::mUnzip {

namespace {

// Routes callbacks to the unzipper of the running call. It is set by CallUnzipDll and cleared on
// failure or by ForgetUnzipper. While it is null, every callback skips its work and returns its
// default value.
cUnzip* g_currentUnzipper = nullptr;
// Set once a password prompt is cancelled or answered with blanks, so later prompts in the same
// run return without asking. CallUnzipDll resets it before each run.
bool g_passwordGivenUp = false;
SingleEntryUnzipFunction g_singleEntryUnzip = &Wiz_SingleEntryUnzip;

// Print and service texts are passed on only when shorter than this and longer than one byte.
constexpr std::size_t kPrintLimit = 1024;
constexpr std::size_t kReplaceNameLimit = 32801;
constexpr std::size_t kListedTextLimit = 256;
constexpr std::size_t kPasswordLimit = 254;

// Bare file name of the running program, used as the source prefix of raised errors; "vellumar"
// when the link cannot be read. readlink adds no terminator, so the name is built from the
// returned length n.
std::string ExecutableName() {
    std::array<char, PATH_MAX> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) {
        return "vellumar";
    }
    std::string name(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A name list of kNameSlots slots as the library reads it: the names, then
// one empty string, then null pointers.
class NameList final {
  public:
    // Each name gets its own heap string, so its buffer address stays fixed while m_texts grows
    // and the library may write into it. A count above names.size(), a negative count, or a count
    // of kNameSlots or more raises kSubscriptOutOfRange. With count 3, slots 0-2 point at the
    // names, slot 3 at m_empty and the rest stay null.
    NameList(std::int32_t count, const std::vector<std::string>& names) {
        m_slots.fill(nullptr);
        for (std::int32_t i = 1; i <= count; ++i) {
            if (static_cast<std::size_t>(i) > names.size()) {
                Raise(err::kSubscriptOutOfRange);
            }
            m_texts.push_back(
                std::make_unique<std::string>(names[static_cast<std::size_t>(i - 1)]));
            Slot(i - 1) = m_texts.back()->data();
        }
        Slot(count) = m_empty.data();
    }
    char** Slots() { return m_slots.data(); }
    // The names as the library left them.
    void CopyBack(std::int32_t count, std::vector<std::string>& names) const {
        // Each name is read back from its slot up to the zero byte, so edits the library made in
        // place come back. The constructor has already checked that names holds count entries.
        for (std::int32_t i = 0; i < count; ++i) {
            names[static_cast<std::size_t>(i)] = m_slots[static_cast<std::size_t>(i)];
        }
    }

  private:
    // Index kNameSlots - 1 is the last usable slot, so the terminating empty string fits only when
    // count is below kNameSlots.
    char*& Slot(std::int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= kNameSlots) {
            Raise(err::kSubscriptOutOfRange);
        }
        return m_slots[static_cast<std::size_t>(index)];
    }

    std::array<char*, kNameSlots> m_slots{};
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::array<char, 1> m_empty{};
};

// Field-for-field copy. The two text pointers point into o's strings, so the record is valid only
// while o lives and those strings stay unchanged.
UzpRunOptions ToRecord(const UnzipOptions& o) {
    UzpRunOptions r{};
    r.ExtractOnlyNewer = o.ExtractOnlyNewer;
    r.SpaceToUnderscore = o.SpaceToUnderScore;
    r.PromptToOverwrite = o.PromptToOverwrite;
    r.MessageLevel = o.MessageLevel;
    r.Unused16 = o.Unused16;
    r.TestArchive = o.TestZip;
    r.ListEntries = o.ListOnly;
    r.Unused28 = o.Unused28;
    r.Unused32 = o.Unused32;
    r.UseFolderNames = o.UseFolderNames;
    r.OverwriteExisting = o.OverwriteExisting;
    r.ConvertLineEnds = o.ConvertCRToCRLF;
    r.Unused48 = o.Unused48;
    r.CaseSensitiveNames = o.CaseSensitiveFileNames;
    r.Unused56 = o.Unused56;
    r.ArchivePath = o.ZipFile.c_str();
    r.TargetFolder = o.UnzipFolder.c_str();
    return r;
}

// Null text pointers become empty strings, because building a std::string from a null char pointer
// is undefined.
void FromRecord(const UzpRunOptions& r, UnzipOptions& o) {
    o.ExtractOnlyNewer = r.ExtractOnlyNewer;
    o.SpaceToUnderScore = r.SpaceToUnderscore;
    o.PromptToOverwrite = r.PromptToOverwrite;
    o.MessageLevel = r.MessageLevel;
    o.Unused16 = r.Unused16;
    o.TestZip = r.TestArchive;
    o.ListOnly = r.ListEntries;
    o.Unused28 = r.Unused28;
    o.Unused32 = r.Unused32;
    o.UseFolderNames = r.UseFolderNames;
    o.OverwriteExisting = r.OverwriteExisting;
    o.ConvertCRToCRLF = r.ConvertLineEnds;
    o.Unused48 = r.Unused48;
    o.CaseSensitiveFileNames = r.CaseSensitiveNames;
    o.Unused56 = r.Unused56;
    o.ZipFile = r.ArchivePath != nullptr ? r.ArchivePath : "";
    o.UnzipFolder = r.TargetFolder != nullptr ? r.TargetFolder : "";
}

// Text from a library buffer: up to the first zero byte, at most `limit` bytes.
std::string BufferText(const char* text, std::size_t limit) {
    // A null buffer gives an empty string. strnlen keeps the read within limit when no zero byte
    // comes first.
    return text == nullptr ? std::string() : std::string(text, ::strnlen(text, limit));
}

// Day count of a Gregorian date, with m from 1 to 12. It gives 0 for 1970-01-01 and -25569 for
// 1899-12-30. Years are shifted to start in March so the leap day falls last; for 1970-01-01, y
// becomes 1969 and doy 306.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

// g_currentUnzipper is set before the name lists are built, so a list that is too long still
// passes through the catch and releases it. The library works on a copy of the record, and
// FromRecord copies its changes back into options.
std::int32_t CallUnzipDll(cUnzip& unzipper, UnzipOptions& options, std::int32_t includeCount,
                          std::vector<std::string>& includeNames, std::int32_t excludeCount,
                          std::vector<std::string>& excludeNames) {
    try {
        g_currentUnzipper = &unzipper;
        UzpCallbacks callbacks{};
        callbacks.Print = FunctionAddress(&PrintCallback);
        callbacks.Sound = nullptr;
        callbacks.Replace = FunctionAddress(&ReplaceCallback);
        callbacks.Password = FunctionAddress(&PasswordCallback);
        callbacks.Message = FunctionAddress(&MessageCallback);
        callbacks.Service = FunctionAddress(&ServiceCallback);
        NameList include(includeCount, includeNames);
        NameList exclude(excludeCount, excludeNames);
        // A refusal from an earlier run must not block prompts in this one.
        g_passwordGivenUp = false;
        UzpRunOptions record = ToRecord(options);
        const std::int32_t result = g_singleEntryUnzip(includeCount, include.Slots(), excludeCount,
                                                       exclude.Slots(), &record, &callbacks);
        FromRecord(record, options);
        exclude.CopyBack(excludeCount, excludeNames);
        include.CopyBack(includeCount, includeNames);
        return result;
    } catch (...) {
        // Any exception, from NameList or from the library call, becomes a RuntimeError raised
        // again with the executable's name in its source. The unzipper is released first, so later
        // callbacks find none.
        const RuntimeError error = CurrentExceptionAsRuntimeError();
        g_currentUnzipper = nullptr;
        throw RuntimeError(error.Number(), error.Description(), ExecutableName() + ".VBUnzip");
    }
}

// Searching resumes after the inserted text, so a replacement that contains find is not replaced
// again. An empty find returns 1 at once; searching for it would match at every position and, with
// an empty replacement, never advance.
std::int32_t ReplaceSeparators(std::string& text, const std::string& find,
                               const std::string& replaceWith) {
    std::int32_t after = 1;
    if (find.empty()) {
        return after;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(find, from);
        if (at == std::string::npos) {
            return after;
        }
        text.replace(at, find.size(), replaceWith);
        from = at + replaceWith.size();
        after = static_cast<std::int32_t>(from + 1);
    }
}

// The arithmetic assumes a one-character separator. With p the 1-based position after the last
// "\", the folder is the first p - 2 characters and the name starts at index p - 1. For example,
// "/a" gives folder "" and name "a", and "x/y" gives "x" and "y".
void SplitEntryPath(std::string& path, std::string& folder) {
    if (const std::size_t zero = path.find('\0'); zero != std::string::npos) {
        path.resize(zero);
    }
    const std::int32_t p = ReplaceSeparators(path, "/", "\\");
    if (p > 1) {
        folder = path.substr(0, static_cast<std::size_t>(p - 2));
        path = path.substr(static_cast<std::size_t>(p - 1));
    }
}

// Only texts of 2 to 1023 bytes are reported. They are copied by count and not stopped at a zero
// byte, and "/" becomes "\" as in entry paths. Returns 0 in every case.
std::int32_t PrintCallback(const char* text, std::int32_t count) {
    try {
        if (count > 1 && static_cast<std::size_t>(count) < kPrintLimit && text != nullptr &&
            g_currentUnzipper != nullptr) {
            std::string message(text, static_cast<std::size_t>(count));
            ReplaceSeparators(message, "/", "\\");
            g_currentUnzipper->ReportProgress(message);
        }
    } catch (...) {
    }
    return 0;
}

// The answer is UZP_REPLACE_NO unless AskOverwrite changes response. With no current unzipper, or
// after an exception, it is whatever response held at that point.
std::int32_t ReplaceCallback(char* name) {
    std::int32_t response = UZP_REPLACE_NO;
    try {
        std::string file = BufferText(name, kReplaceNameLimit);
        ReplaceSeparators(file, "/", "\\");
        if (g_currentUnzipper != nullptr) {
            g_currentUnzipper->AskOverwrite(file, response);
        }
    } catch (...) {
    }
    return response;
}

// Returns 1 when no password is handed over and 0 once one is written. Leading and trailing blanks
// are trimmed, so "  pw " becomes "pw".
std::int32_t PasswordCallback(char* buffer, std::int32_t bufferSize, const char* /*prompt*/,
                              const char* /*entryName*/) {
    std::int32_t result = 1;
    try {
        if (g_passwordGivenUp || g_currentUnzipper == nullptr) {
            return result;
        }
        std::string password;
        bool cancel = false;
        g_currentUnzipper->AskPassword(password, cancel);
        const std::size_t first = password.find_first_not_of(' ');
        password = first == std::string::npos
                       ? std::string()
                       : password.substr(first, password.find_last_not_of(' ') - first + 1);
        // An empty answer or a cancel counts as giving up for the rest of the run.
        if (password.empty() || cancel) {
            g_passwordGivenUp = true;
            return result;
        }
        // The password is cut to kPasswordLimit bytes and, when the library gives its size, to one
        // less than the buffer. With bufferSize 3, "secret" is written as "se" plus a zero.
        std::size_t length = std::min(password.size(), kPasswordLimit);
        if (bufferSize > 0) {
            // Stay inside the library's buffer and leave it terminated.
            length = std::min(length, static_cast<std::size_t>(bufferSize) - 1);
        }
        if (buffer != nullptr) {
            std::memcpy(buffer, password.data(), length);
            buffer[length] = '\0';
            result = 0;
        }
    } catch (...) {
    }
    return result;
}

// Each date part and the factor are taken as their low 16 bits, read as signed: 0x107D0 gives 2000
// and 0xFFFF gives -1. Bit 0x40 of marker marks the entry as encrypted. packedSize is not passed
// on.
void MessageCallback(std::uint32_t /*packedSize*/, std::int32_t size, std::int32_t factor,
                     std::int32_t month, std::int32_t day, std::int32_t year, std::int32_t hour,
                     std::int32_t minute, char /*unused*/, const char* path, const char* method,
                     std::uint32_t crc, char marker) {
    try {
        auto low16 = [](std::int32_t value) { return static_cast<std::int16_t>(value & 0xFFFF); };
        std::string name = BufferText(path, kListedTextLimit);
        std::string folder;
        // Turns "/" into "\" and moves everything before the last separator into folder. Without a
        // separator, folder stays empty.
        SplitEntryPath(name, folder);
        const double date =
            DateSerial(low16(year), low16(month), low16(day), low16(hour), low16(minute));
        const std::string methodName = BufferText(method, kListedTextLimit);
        const bool encrypted = (static_cast<unsigned char>(marker) & 0x40U) != 0;
        if (g_currentUnzipper != nullptr) {
            g_currentUnzipper->AddListedEntry(name, folder, date, size, crc, encrypted,
                                              low16(factor), methodName);
        }
    } catch (...) {
    }
}

// Uses the same length window as PrintCallback, but stops at a zero byte within count. Separators
// turn the other way, "\" to "/". Returns 1 when AskCancel sets cancel, otherwise 0.
std::int32_t ServiceCallback(const char* name, std::int32_t count) {
    std::int32_t result = 0;
    try {
        if (count > 1 && static_cast<std::size_t>(count) < kPrintLimit && name != nullptr &&
            g_currentUnzipper != nullptr) {
            std::string text = BufferText(name, static_cast<std::size_t>(count));
            ReplaceSeparators(text, "\\", "/");
            bool cancel = false;
            g_currentUnzipper->AskCancel(text, cancel);
            result = cancel ? 1 : 0;
        }
    } catch (...) {
    }
    return result;
}

cUnzip* CurrentUnzipper() {
    return g_currentUnzipper;
}

// Clears the route only when it still points at this unzipper, so an old unzipper going away does
// not detach a newer run's.
void ForgetUnzipper(const cUnzip* unzipper) {
    if (g_currentUnzipper == unzipper) {
        g_currentUnzipper = nullptr;
    }
}

bool PasswordGivenUp() {
    return g_passwordGivenUp;
}

// A null function restores Wiz_SingleEntryUnzip, so g_singleEntryUnzip is never null.
SingleEntryUnzipFunction SetSingleEntryUnzip(SingleEntryUnzipFunction function) {
    const SingleEntryUnzipFunction previous = g_singleEntryUnzip;
    g_singleEntryUnzip = function != nullptr ? function : &Wiz_SingleEntryUnzip;
    return previous;
}

// The month is normalised first, carrying whole years: month 13 of 2000 becomes January 2001, and
// month 0 becomes December 1999. Days past the month's end roll on by plain addition, and
// 1899-12-30 is day 0. For example, 2000-01-01 12:00 gives 36526.5, and 1899-12-29 12:00 gives
// -1.5.
double DateSerial(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                  std::int32_t minute) {
    std::int64_t y = year;
    std::int64_t m = static_cast<std::int64_t>(month) - 1;
    y += m >= 0 ? m / 12 : -((11 - m) / 12);
    m = ((m % 12) + 12) % 12 + 1;
    const std::int64_t days = DaysFromCivil(y, m, 1) + (day - 1) - DaysFromCivil(1899, 12, 30);
    const double time = (static_cast<double>(hour) * 60.0 + minute) / 1440.0;
    // In this date form the fraction is the time of day also before 1899.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

}  // namespace vellumar::mUnzip
