/*
 * Carries out one list, test or extract call on a ZIP archive. Execute opens the archive. List
 * then reports each selected entry to the message callback; otherwise Extract passes each selected
 * entry to ProcessEntry. There folders are made at once, links are held back, and files become
 * Jobs that the OrderedPool's workers create and fill through RunJob, while Finish reports them on
 * the calling thread in archive order. Entries the own decoder cannot read go through libzip on
 * the calling thread after the pool is drained. Links, then folder modes and times, follow every
 * file, and Note keeps the highest result code.
 */
#include "unzip/UnzipRun.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <libdeflate.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include "base/UniqueFd.h"

namespace vellumar::unzip {

namespace {

// Files being written (each holds an open handle), and files handed to the
// workers but not yet reported in archive order: a large entry must not stall
// the small ones behind it.
constexpr std::size_t kMaxUnfinished = 64;
// Once either limit is reached, Submit works the pool down to half of both before the next entry
// is looked at, so the calling thread never runs far ahead of the reports.
constexpr std::size_t kMaxInFlight = 4096;
// The longest link target read from an archive; a link entry declaring a larger size is skipped
// with a warning before its data is read.
constexpr std::size_t kLinkTargetLimit = 4095;
// Size of each read from libzip, 256 KiB, which is also the largest piece a sink receives on that
// path.
constexpr std::size_t kLibzipPiece = 256U << 10;
// Status of a job whose file already exists; the calling thread decides.
constexpr std::int32_t kExists = -1;

// Reads the process's file-creation mask from the kernel's status file; strtoul in base 8 skips
// the blank after "Umask:".
mode_t CurrentUmask() {
    // Reading the mask through umask() would change it for a moment for every
    // thread of the program; the kernel also reports it here.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    // Fallback when the status file is missing or has no such line: setting a mask returns the old
    // one, which is put straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// An exact match is tried first, so a name holding *, ? or [ still matches itself. fnmatch is
// called without FNM_PATHNAME, so * and ? also match a "/".
bool NameMatches(const std::string& pattern, const std::string& name, bool caseSensitive) {
    if (caseSensitive ? pattern == name : ::strcasecmp(pattern.c_str(), name.c_str()) == 0) {
        return true;
    }
    return ::fnmatch(pattern.c_str(), name.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) == 0;
}

std::uint32_t Clamp32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

// Packed size as a rounded percentage of the size, within 16 signed bits.
std::int32_t PackedPercent(std::uint64_t packed, std::uint64_t size) {
    // An empty entry counts as 100 percent, which also keeps the division below away from zero.
    if (size == 0) {
        return 100;
    }
    // Beyond this bound, packed * 100 + size would wrap around, so the result is pinned at the
    // 16-bit ceiling instead.
    if (packed > (UINT64_MAX - size) / 100) {
        return 32767;
    }
    // Rounds to nearest: packed 30 of size 200 gives (3000 + 100) / 200 = 15. A packed size larger
    // than the size gives more than 100.
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>((packed * 100 + size / 2) / size, 32767));
}

// Writes to a file, turning CR LF into LF for text entries when asked.
class FileWriter final {
  public:
    // fd is negative when testing, and then Write accepts the bytes and drops them.
    FileWriter(int fd, bool lineEnds) : m_fd(fd), m_lineEnds(lineEnds) {}

    Status Write(const unsigned char* data, std::size_t size) {
        if (m_fd < 0) {
            return {};
        }
        if (!m_lineEnds) {
            return WriteAll(data, size);
        }
        // The buffer is reused from call to call, so it grows to the largest piece and no further.
        m_buffer.clear();
        for (std::size_t i = 0; i < size; ++i) {
            // A CR is held back until the next byte is seen, even across calls, so a CR LF split
            // between two pieces still becomes one LF; a CR followed by anything else is put back.
            // Example: "a\r\nb\rc" is written as "a\nb\rc".
            if (m_pendingCr) {
                m_pendingCr = false;
                if (data[i] != '\n') {
                    m_buffer.push_back('\r');
                }
            }
            if (data[i] == '\r') {
                m_pendingCr = true;
            } else {
                m_buffer.push_back(data[i]);
            }
        }
        return WriteAll(m_buffer.data(), m_buffer.size());
    }

    // Writes out a CR still held at the end of the data. It must follow the last Write; RunJob
    // calls it only when decoding succeeded.
    Status Finish() {
        if (m_pendingCr) {
            m_pendingCr = false;
            const unsigned char cr = '\r';
            return WriteAll(&cr, 1);
        }
        return {};
    }

  private:
    // write may take fewer bytes than asked. The loop goes on from where it stopped and retries on
    // EINTR, so it returns only when everything is written or a real error occurs.
    Status WriteAll(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return WriteFailure(errno);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return {};
    }

    int m_fd;
    bool m_lineEnds;
    bool m_pendingCr = false;
    std::vector<unsigned char> m_buffer;
};

}  // namespace

// The pool gets m_callerDecoder as the calling thread's state. WorkOn may run on any thread,
// Finish only on the calling thread. m_includeMatched holds one flag per include name.
UnzipRun::UnzipRun(const UzpRunOptions& options, UzpCallbacks& callbacks,
                   std::vector<std::string> include, std::vector<std::string> exclude)
    : m_options(options),
      m_callbacks(callbacks),
      m_include(std::move(include)),
      m_exclude(std::move(exclude)),
      m_includeMatched(m_include.size(), false),
      m_pool(
          kMaxUnfinished, kMaxInFlight, m_callerDecoder,
          [this](ThreadDecoder& decoder, Job& job) { WorkOn(decoder, job); },
          [this](Job& job) { Finish(job); }) {}

UnzipRun::~UnzipRun() = default;

// Messages below MessageLevel are dropped, so level 0 shows everything. The length is clamped to
// what the callback's int32 can carry.
void UnzipRun::Say(Level level, const std::string& text) {
    if (m_callbacks.Print == nullptr || static_cast<int>(level) < m_options.MessageLevel) {
        return;
    }
    m_callbacks.Print(text.c_str(),
                      static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)));
}

// The highest code wins, so a later warning never hides an earlier error. A full disk or lack of
// memory sets m_stop, which ends Extract's loop before the next entry.
void UnzipRun::Note(std::int32_t code) {
    m_result = std::max(m_result, code);
    if (code == UZP_DISK_FULL || code == UZP_NO_MEMORY) {
        m_stop = true;
    }
}

void UnzipRun::Fail(const std::string& shown, const Status& status) {
    Fail({status.code, shown + ": " + status.message});
}

void UnzipRun::Fail(const Status& status) {
    Say(Level::Error, "error: " + status.message);
    Note(status.code);
}

// A failed open returns its code at once, with no totals written and no include warnings given.
std::int32_t UnzipRun::Execute() {
    auto opened = ZipArchive::Open(m_options.ArchivePath);
    if (!opened.archive) {
        Say(Level::Error, "error: " + opened.status.message);
        return opened.status.code;
    }
    m_archive = std::move(opened.archive);
    if (m_options.ListEntries != 0) {
        List();
    } else {
        Extract();
    }
    // An include name that matched nothing gives UZP_NO_MATCH, except after the service callback
    // stopped the run, since later entries were then never looked at.
    for (std::size_t i = 0; i < m_include.size(); ++i) {
        if (!m_includeMatched[i] && m_result != UZP_ABORTED) {
            Say(Level::Warning, "warning: no entry matches " + m_include[i]);
            Note(UZP_NO_MATCH);
        }
    }
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
    // Totals cover every entry in the archive, selected or not.
    for (const ZipEntry& e : m_archive->Entries()) {
        size += e.size;
        packed += e.packedSize;
    }
    m_callbacks.Totals[0] = Clamp32(size);
    m_callbacks.Totals[1] = Clamp32(packed);
    m_callbacks.Totals[2] = static_cast<std::uint32_t>(PackedPercent(packed, size));
    m_callbacks.Totals[3] = Clamp32(m_archive->Entries().size());
    m_callbacks.Totals[4] = m_archive->CommentLength();
    return m_result;
}

// Every include pattern is tried, without stopping at the first match, so each pattern an entry
// matches is marked as used for the no-match check in Execute. With no include names every entry
// is taken; an exclude match then drops it.
bool UnzipRun::Selected(const ZipEntry& entry) {
    const bool caseSensitive = m_options.CaseSensitiveNames != 0;
    bool take = m_include.empty();
    for (std::size_t i = 0; i < m_include.size(); ++i) {
        if (NameMatches(m_include[i], entry.name, caseSensitive)) {
            m_includeMatched[i] = true;
            take = true;
        }
    }
    if (!take) {
        return false;
    }
    return std::none_of(m_exclude.begin(), m_exclude.end(), [&](const std::string& pattern) {
        return NameMatches(pattern, entry.name, caseSensitive);
    });
}

// Only a reply of exactly 1 stops the run; any other value lets the entry go on.
bool UnzipRun::ServiceStops(const ZipEntry& entry) {
    if (m_callbacks.Service == nullptr) {
        return false;
    }
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(entry.name.size(), INT32_MAX));
    if (m_callbacks.Service(entry.name.c_str(), length) != 1) {
        return false;
    }
    Say(Level::Warning, "stopped at " + entry.name);
    Note(UZP_ABORTED);
    m_stop = true;
    return true;
}

void UnzipRun::List() {
    for (const ZipEntry& e : m_archive->Entries()) {
        if (!Selected(e)) {
            continue;
        }
        if (ServiceStops(e)) {
            return;
        }
        if (m_callbacks.Message == nullptr) {
            continue;
        }
        // The binding reads fixed 256-byte buffers; give it at least that much.
        std::vector<char> path(std::max<std::size_t>(256, e.name.size() + 1), '\0');
        std::memcpy(path.data(), e.name.data(), e.name.size());
        std::array<char, 256> method{};
        std::snprintf(method.data(), method.size(), "%s", MethodName(e.method));
        std::tm tm{};
        // The entry's time is broken down into local time; localtime_r fills the caller's tm and
        // shares no buffer.
        const auto when = static_cast<std::time_t>(e.modified);
        localtime_r(&when, &tm);
        // The packed size is cut to its low 32 bits, while the size is clamped to 31, as the
        // message callback's parameters expect.
        m_callbacks.Message(static_cast<std::uint32_t>(e.packedSize),
                            static_cast<std::int32_t>(std::min<std::uint64_t>(e.size, INT32_MAX)),
                            PackedPercent(e.packedSize, e.size), tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_year + 1900, tm.tm_hour, tm.tm_min, 0, path.data(), method.data(),
                            e.crc, e.Encrypted() ? '\x40' : '\0');
    }
}

// The layout is checked before any data is decoded, as EntryDecoder requires, and a bad layout
// ends the run with nothing written.
void UnzipRun::Extract() {
    if (const Status status = m_archive->CheckLayout(); !status.Ok()) {
        Fail(m_archive->Path(), status);
        return;
    }
    const bool testing = m_options.TestArchive != 0;
    if (!testing) {
        const char* target = m_options.TargetFolder != nullptr ? m_options.TargetFolder : "";
        if (const Status status = m_tree.Open(target); !status.Ok()) {
            Fail(status);
            return;
        }
        // Read once per run. FileMode applies it to files, and RestoreFolderTimes applies it
        // itself because fchmod ignores the mask.
        m_umask = CurrentUmask();
    }
    StartWorkers();
    for (const ZipEntry& e : m_archive->Entries()) {
        // m_stop is checked before each entry; jobs already handed out still finish in the Drain
        // below.
        if (m_stop) {
            break;
        }
        if (!Selected(e) || ServiceStops(e)) {
            continue;
        }
        ProcessEntry(e);
    }
    // Drain gives back every job, so every file is reported before the pool's threads are joined.
    Drain();
    m_pool.Stop();
    // Links are made only in a run that was not stopped, and only after every file is written.
    // Folder times are restored in any extracting run.
    if (!testing && !m_stop) {
        RestoreLinks();
    }
    if (!testing) {
        RestoreFolderTimes();
    }
}

// Example: a Unix mode whose low bits are 0755 keeps 0755. With no Unix mode and the DOS read-only
// bit set, 0666 becomes 0444. A umask of 022 then leaves 0755 and 0444 as they are and turns 0666
// into 0644.
mode_t UnzipRun::FileMode(const ZipEntry& entry) const {
    const std::uint32_t unixMode = entry.UnixMode();
    mode_t mode = unixMode != 0 ? (unixMode & 0777) : 0666;
    if (unixMode == 0 && (entry.externalAttributes & 1U) != 0) {
        mode &= ~static_cast<mode_t>(0222);  // read-only on DOS and Windows
    }
    return mode & ~m_umask;
}

void UnzipRun::ProcessEntry(const ZipEntry& e) {
    // Testing writes nothing: the job gets no parent folder, so RunJob decodes into a writer that
    // drops the data. Folder entries have nothing to test.
    if (m_options.TestArchive != 0) {
        if (e.IsFolder()) {
            return;
        }
        auto job = std::make_unique<Job>();
        job->entry = e.index;
        job->shown = e.name;
        if (EntryDecoder::Handles(e)) {
            Dispatch(std::move(job));
        } else {
            // A libzip entry is run right here and reported at once, so earlier jobs must be given
            // back first to keep archive order.
            Drain();
            RunJob(nullptr, *job);
            Finish(*job);
        }
        return;
    }

    const RelativePath safe =
        SafeRelativePath(e.name, m_options.UseFolderNames != 0, m_options.SpaceToUnderscore != 0);
    // An unsafe name skips the entry with a warning, and the rest of the archive goes on.
    if (!safe.status.Ok()) {
        Say(Level::Warning, "skipping: " + e.name + ": " + safe.status.message);
        Note(safe.status.code);
        return;
    }
    // A name such as "./" leaves no path, so nothing is made for it.
    if (safe.path.empty()) {
        return;
    }
    const std::string& relative = safe.path;
    if (m_tree.Full()) {
        // Folder handles are about to be closed; no worker may be using one.
        Drain();
        m_tree.Forget();
    }
    // Folders are made at once but get their mode and time only at the end; a mode of 0 records
    // that the entry gave none. Without folder names a folder entry has nothing to do.
    if (e.IsFolder()) {
        if (m_options.UseFolderNames == 0) {
            return;
        }
        if (const OutputTree::Handle folder = m_tree.Folder(relative, true); !folder.status.Ok()) {
            Fail(folder.status);
            return;
        }
        const std::uint32_t unixMode = e.UnixMode();
        m_folders.push_back(
            {relative, unixMode != 0 ? static_cast<mode_t>(unixMode & 0777) : 0, e.modified});
        Say(Level::Entry, "creating: " + m_tree.Shown(relative) + "/");
        return;
    }
    if (e.IsSymlink()) {
        // Links come last, so no entry of this archive is written through one.
        m_links.push_back({e.index, relative});
        return;
    }

    // The job carries everything a worker needs: the path shown, the final mode, and the parent
    // and leaf names.
    auto job = std::make_unique<Job>();
    job->entry = e.index;
    job->shown = m_tree.Shown(relative);
    job->mode = FileMode(e);
    SplitParent(relative, job->parent, job->leaf);

    if (!EntryDecoder::Handles(e)) {
        // Ask for a password before anything is created, so that a refused
        // entry leaves no empty file behind.
        Drain();
        // The reader opened here is closed at the end of this statement. The entry is read again
        // in DecodeThroughLibzip, which reuses the password accepted here.
        if (const LibzipEntry opened = OpenThroughLibzip(e); !opened.file) {
            Fail(job->shown, opened.status);
            return;
        }
    }
    // The parent's handle stays valid for the worker, because Forget is called during extraction
    // only after a Drain.
    const OutputTree::Handle parent = m_tree.Folder(job->parent, true);
    if (!parent.status.Ok()) {
        Fail(parent.status);
        return;
    }
    job->parentFd = parent.fd;
    // Two entries of one name are written one after the other.
    if (!m_written.insert(relative).second) {
        // Draining finishes the earlier file, so this job then meets it through EEXIST and goes
        // through the overwrite rules in Finish.
        Drain();
    }
    if (EntryDecoder::Handles(e)) {
        Dispatch(std::move(job));
    } else {
        // The pool was already drained above, so reporting at once keeps archive order.
        RunJob(nullptr, *job);
        Finish(*job);
    }
}

// Clears the way for a new file: false when an existing one is kept.
bool UnzipRun::MakeRoomFor(const ZipEntry& e, int parentFd, const std::string& leaf,
                           const std::string& shown) {
    // The name is examined without following a link, so a link is judged and removed as itself.
    // Any stat failure, not only a missing name, counts as free room.
    struct stat st {};
    if (::fstatat(parentFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        Say(Level::Error, "error: " + shown + ": a folder of that name exists");
        Note(UZP_ENTRY_ERROR);
        return false;
    }
    bool replace = false;
    // When ExtractOnlyNewer is set it alone decides, comparing whole seconds. Otherwise the
    // overwrite options replace, and only after that is the replace callback asked, unless an
    // earlier reply said none.
    if (m_options.ExtractOnlyNewer != 0) {
        replace = e.modified > static_cast<std::int64_t>(st.st_mtime);
    } else if (m_options.OverwriteExisting != 0 || m_replaceAll) {
        replace = true;
    } else if (!m_replaceNone && m_options.PromptToOverwrite != 0 &&
               m_callbacks.Replace != nullptr) {
        // The callback takes a writable char*, so the name is copied into a terminated buffer of
        // its own.
        std::vector<char> name(shown.begin(), shown.end());
        name.push_back('\0');
        switch (m_callbacks.Replace(name.data())) {
            case UZP_REPLACE_YES:
                replace = true;
                break;
            case UZP_REPLACE_ALL:
                replace = m_replaceAll = true;
                break;
            case UZP_REPLACE_NONE:
                m_replaceNone = true;
                break;
            // UZP_REPLACE_NO and any unknown reply keep the file.
            default:
                break;
        }
    }
    if (!replace) {
        Say(Level::Entry, "skipping: " + shown + ": file exists");
        return false;
    }
    // A fresh file, never a write through an existing link or hard link.
    if (::unlinkat(parentFd, leaf.c_str(), 0) != 0) {
        Say(Level::Error, "error: " + shown + ": cannot replace: " + std::strerror(errno));
        Note(UZP_ENTRY_ERROR);
        return false;
    }
    return true;
}

// Runs on a worker with that thread's decoder, or, with a null decoder, through libzip, which is
// done only on the calling thread. It changes only the job and the file it creates.
void UnzipRun::RunJob(EntryDecoder* decoder, Job& job) {
    const ZipEntry& e = m_archive->Entries()[job.entry];
    UniqueFd fd;
    if (job.parentFd >= 0) {
        // Created with its final mode (the umask applies), and always as a new
        // file; an existing one goes back to the calling thread and the
        // overwrite rules.
        fd.Reset(::openat(job.parentFd, job.leaf.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, job.mode));
        if (!fd.Valid()) {
            // An existing file is left untouched here and handed back as kExists, with no message,
            // for Finish to settle on the calling thread.
            job.status = errno == EEXIST ? Status{kExists, {}} : WriteFailure(errno);
            return;
        }
    }
    FileWriter writer(fd.Get(), m_options.ConvertLineEnds != 0 && e.IsText());
    const EntrySink sink = [&writer](const unsigned char* data, std::size_t size) {
        return writer.Write(data, size);
    };
    job.status =
        decoder != nullptr ? decoder->Decode(*m_archive, e, sink) : DecodeThroughLibzip(e, sink);
    // Testing ends here, with the decoder's status as the result.
    if (!fd.Valid()) {
        return;
    }
    if (job.status.Ok()) {
        if (Status finished = writer.Finish(); !finished.Ok()) {
            job.status = std::move(finished);
        }
    }
    // Access and modification times are both set to the entry's time, but only for a file written
    // in full.
    if (job.status.Ok()) {
        const timespec times[2] = {{static_cast<time_t>(e.modified), 0},
                                   {static_cast<time_t>(e.modified), 0}};
        ::futimens(fd.Get(), times);
    }
    // close can report a write error held back until then; it counts only when nothing failed
    // before.
    if (fd.Close() != 0 && job.status.Ok()) {
        job.status = WriteFailure(errno);
    }
}

// Runs on the calling thread in archive order, so the tree, the replace callback and the result
// are touched only here.
void UnzipRun::Finish(Job& job) {
    const ZipEntry& e = m_archive->Entries()[job.entry];
    const bool testing = m_options.TestArchive != 0;
    // The folder handle is looked up again, since a Forget may have closed the one the job was
    // given.
    if (job.status.code == kExists) {
        job.status = {};
        const OutputTree::Handle parent = m_tree.Folder(job.parent, true);
        if (!parent.status.Ok()) {
            Fail(parent.status);
            return;
        }
        job.parentFd = parent.fd;
        if (!MakeRoomFor(e, job.parentFd, job.leaf, job.shown)) {
            return;
        }
        // The second try runs on the calling thread with its own decoder. If the name exists
        // again, it is reported as a write failure rather than tried once more.
        RunJob(EntryDecoder::Handles(e) ? &m_decoder : nullptr, job);
        if (job.status.code == kExists) {
            job.status = WriteFailure(EEXIST);
        }
    }
    if (job.status.Ok()) {
        if (testing) {
            Say(Level::Entry, "testing: " + job.shown + "  OK");
        } else {
            // Method 0 is stored data, shown as extracted; every other method is shown as
            // inflated.
            Say(Level::Entry, (e.method == 0 ? "extracting: " : "inflating: ") + job.shown);
        }
        return;
    }
    if (!testing) {
        // A failed entry leaves no partial file behind.
        if (const OutputTree::Handle parent = m_tree.Folder(job.parent, false);
            parent.status.Ok()) {
            ::unlinkat(parent.fd, job.leaf.c_str(), 0);
        }
    }
    Fail(job.shown, job.status);
}

// A forced count must be the whole string in decimal digits. A value too large to parse, or at
// least kMaxUnzipWorkers, gives kMaxUnzipWorkers, and "0" gives no workers, so every job runs as
// it is submitted. Anything else falls back to the hardware: one thread fewer than reported, kept
// between 1 and 3, so 8 gives 3, and 2 or an unknown 0 gives 1.
unsigned UnzipWorkerCount(const char* forced, unsigned hardware) {
    if (forced != nullptr && *forced != '\0') {
        unsigned long long value = 0;
        const char* end = forced + std::strlen(forced);
        const auto [stop, error] = std::from_chars(forced, end, value);
        if (stop == end && (error == std::errc() || error == std::errc::result_out_of_range)) {
            return error == std::errc() && value < kMaxUnzipWorkers ? unsigned(value)
                                                                    : kMaxUnzipWorkers;
        }
    }
    return std::clamp(hardware > 1 ? hardware - 1 : 1U, 1U, 3U);
}

void UnzipRun::StartWorkers() {
    // The calling thread takes jobs too while it waits, so one core is left
    // for it.
    m_pool.Start(UnzipWorkerCount(std::getenv("VELLUMAR_UNZIP_THREADS"),
                                  std::thread::hardware_concurrency()));
}

// When borrowed is set it is used. Otherwise the thread's own decoder is made on first use and
// kept for later jobs.
EntryDecoder& UnzipRun::ThreadDecoder::Get() {
    if (borrowed != nullptr) {
        return *borrowed;
    }
    if (!own) {
        own = std::make_unique<EntryDecoder>();
    }
    return *own;
}

// Work handed to the pool must not throw, so running out of memory becomes the job's status for
// Finish to report.
void UnzipRun::WorkOn(ThreadDecoder& decoder, Job& job) {
    try {
        RunJob(&decoder.Get(), job);
    } catch (const std::bad_alloc&) {
        job.status = {UZP_NO_MEMORY, "out of memory"};
    }
}

void UnzipRun::Dispatch(std::unique_ptr<Job> job) {
    m_pool.Submit(std::move(job));
}

void UnzipRun::Drain() {
    m_pool.Drain();
}

// libzip is opened on first need, read-only, and kept for the rest of the run for entries
// EntryDecoder cannot read.
UnzipRun::LibzipEntry UnzipRun::OpenThroughLibzip(const ZipEntry& e) {
    if (!m_zip) {
        int error = 0;
        m_zip.reset(zip_open(m_archive->Path().c_str(), ZIP_RDONLY, &error));
        if (!m_zip) {
            zip_error_t z;
            zip_error_init_with_code(&z, error);
            Status status{UZP_BAD_ARCHIVE,
                          std::string("cannot read entry: ") + zip_error_strerror(&z)};
            zip_error_fini(&z);
            return {nullptr, std::move(status)};
        }
    }
    // Both readers must agree on which entry this is.
    const char* name = zip_get_name(m_zip.get(), e.index, ZIP_FL_ENC_RAW);
    if (name == nullptr || e.rawName != name) {
        return {nullptr, {UZP_BAD_ARCHIVE, "cannot read entry: directory damaged"}};
    }
    // The handle's error is cleared before each attempt, so failure() reports this attempt and not
    // an older one.
    auto open = [&](const char* password) {
        zip_error_clear(m_zip.get());
        return ZipFileHandle(password != nullptr
                                 ? zip_fopen_index_encrypted(m_zip.get(), e.index, 0, password)
                                 : zip_fopen_index(m_zip.get(), e.index, 0));
    };
    auto failure = [&]() {
        const int code = zip_error_code_zip(zip_get_error(m_zip.get()));
        const std::string text = zip_strerror(m_zip.get());
        if (code == ZIP_ER_WRONGPASSWD) {
            return Status{UZP_BAD_PASSWORD, "incorrect password"};
        }
        if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP) {
            return Status{UZP_UNSUPPORTED, "unsupported method: " + text};
        }
        return Status{UZP_ENTRY_ERROR, text};
    };
    if (!e.Encrypted()) {
        ZipFileHandle file = open(nullptr);
        if (!file) {
            return {nullptr, failure()};
        }
        return {std::move(file), {}};
    }
    // A password that opened an earlier entry is tried first; only a wrong-password result moves
    // on to asking the callback.
    if (!m_password.empty()) {
        if (ZipFileHandle file = open(m_password.c_str())) {
            return {std::move(file), {}};
        }
        if (Status status = failure(); status.code != UZP_BAD_PASSWORD) {
            return {nullptr, std::move(status)};
        }
    }
    if (m_callbacks.Password == nullptr) {
        return {nullptr, {UZP_BAD_PASSWORD, "encrypted, and no password given"}};
    }
    // The zeroed 256-byte buffer lets the callback write up to 255 bytes and still stay
    // terminated.
    std::array<char, 256> buffer{};
    if (m_callbacks.Password(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                             "Enter password for", e.name.c_str()) != 0) {
        return {nullptr, {UZP_BAD_PASSWORD, "encrypted, and no password given"}};
    }
    // strnlen stops at 255 bytes even if the callback wrote no terminator; the buffer is then
    // wiped.
    std::string password(buffer.data(), ::strnlen(buffer.data(), buffer.size() - 1));
    std::fill(buffer.begin(), buffer.end(), '\0');
    ZipFileHandle file = open(password.c_str());
    if (!file) {
        return {nullptr, failure()};
    }
    // Kept only once it has opened an entry, so a wrong password is never reused.
    m_password = std::move(password);
    return {std::move(file), {}};
}

// Reads the entry in 256 KiB pieces and checks what libzip returns against the declared size and
// against the CRC it computes itself.
Status UnzipRun::DecodeThroughLibzip(const ZipEntry& e, const EntrySink& sink) {
    const LibzipEntry opened = OpenThroughLibzip(e);
    if (!opened.file) {
        return opened.status;
    }
    zip_file* const file = opened.file.get();
    Status status;
    std::vector<unsigned char> piece(kLibzipPiece);
    std::uint64_t made = 0;
    std::uint32_t crc = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, piece.data(), piece.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            status = {UZP_ENTRY_ERROR, code == ZIP_ER_CRC ? std::string("CRC mismatch")
                                                          : std::string(zip_file_strerror(file))};
            break;
        }
        if (n == 0) {
            break;
        }
        const auto size = static_cast<std::size_t>(n);
        // made never exceeds e.size, so e.size - made cannot wrap; a piece that goes past the
        // declared size fails before it reaches the sink.
        if (size > e.size - made) {
            status = {UZP_ENTRY_ERROR, "data longer than the declared size"};
            break;
        }
        made += size;
        crc = libdeflate_crc32(crc, piece.data(), size);
        if (Status written = sink(piece.data(), size); !written.Ok()) {
            status = std::move(written);
            break;
        }
    }
    if (status.Ok() && made != e.size) {
        status = {UZP_ENTRY_ERROR, "data shorter than the declared size"};
    }
    // Version 2 of the AES format leaves the CRC out and authenticates instead.
    if (status.Ok() && e.aesVersion != 2 && crc != e.crc) {
        status = {UZP_ENTRY_ERROR, "CRC mismatch"};
    }
    return status;
}

Status UnzipRun::DecodeAny(EntryDecoder& decoder, const ZipEntry& entry, const EntrySink& sink) {
    return EntryDecoder::Handles(entry) ? decoder.Decode(*m_archive, entry, sink)
                                        : DecodeThroughLibzip(entry, sink);
}

// Runs after the pool has stopped, on the calling thread with m_decoder; each link's target is its
// entry's data.
void UnzipRun::RestoreLinks() {
    for (const Link& link : m_links) {
        if (m_tree.Full()) {
            m_tree.Forget();
        }
        const ZipEntry& e = m_archive->Entries()[link.entry];
        const std::string shown = m_tree.Shown(link.path);
        // The declared size is checked before decoding, so an oversized target is never read.
        if (e.size > kLinkTargetLimit) {
            Say(Level::Warning, "skipping: " + shown + ": link target too long");
            Note(UZP_WARNING);
            continue;
        }
        std::string target;
        const Status status =
            DecodeAny(m_decoder, e, [&target](const unsigned char* data, std::size_t size) {
                target.append(reinterpret_cast<const char*>(data), size);
                return Status{};
            });
        if (!status.Ok()) {
            Fail(shown, status);
            continue;
        }
        // Example: a link at "a/b/l" may point to "../x" or "../../x", but not to "../../../x" or
        // "x/../y".
        if (!LinkStaysInside(link.path, target)) {
            Say(Level::Warning,
                "skipping: " + shown + " -> " + target + ": link points outside the target folder");
            Note(UZP_WARNING);
            continue;
        }
        std::string parent;
        std::string leaf;
        SplitParent(link.path, parent, leaf);
        const OutputTree::Handle folder = m_tree.Folder(parent, true);
        if (!folder.status.Ok()) {
            Fail(folder.status);
            continue;
        }
        const int parentFd = folder.fd;
        // The same overwrite rules as for files apply, so a kept file stays and the link is
        // skipped.
        if (!MakeRoomFor(e, parentFd, leaf, shown)) {
            continue;
        }
        // symlinkat creates the link itself under the parent's handle and follows nothing.
        if (::symlinkat(target.c_str(), parentFd, leaf.c_str()) != 0) {
            Fail(shown, WriteFailure(errno));
            continue;
        }
        Say(Level::Entry, "linking: " + shown + " -> " + target);
    }
}

void UnzipRun::RestoreFolderTimes() {
    // Deepest first, after every file is in place, so that writing into a
    // folder does not change its time again and a read-only folder is filled.
    std::stable_sort(m_folders.begin(), m_folders.end(), [](const auto& a, const auto& b) {
        return std::count(a.path.begin(), a.path.end(), '/') >
               std::count(b.path.begin(), b.path.end(), '/');
    });
    for (const FolderTimes& folder : m_folders) {
        if (m_tree.Full()) {
            m_tree.Forget();
        }
        // A folder that has since gone is not made again; it is simply skipped.
        const OutputTree::Handle handle = m_tree.Folder(folder.path, false);
        if (!handle.status.Ok()) {
            continue;
        }
        const int fd = handle.fd;
        const timespec times[2] = {{static_cast<time_t>(folder.modified), 0},
                                   {static_cast<time_t>(folder.modified), 0}};
        ::futimens(fd, times);
        // fchmod ignores the umask, so it is applied here; folders with no recorded mode keep the
        // one they were made with.
        if (folder.mode != 0) {
            ::fchmod(fd, folder.mode & ~m_umask);
        }
    }
}

}  // namespace vellumar::unzip
