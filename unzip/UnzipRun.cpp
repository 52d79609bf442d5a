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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace vellumar::unzip {

namespace {

// Files being written (each holds an open handle), and files handed to the
// workers but not yet reported in archive order: a large entry must not stall
// the small ones behind it.
constexpr std::size_t kMaxUnfinished = 64;
constexpr std::size_t kMaxInFlight = 4096;
constexpr std::size_t kLinkTargetLimit = 4095;
constexpr std::size_t kLibzipPiece = 256U << 10;
// Status of a job whose file already exists; the calling thread decides.
constexpr std::int32_t kExists = -1;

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
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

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
    if (size == 0) {
        return 100;
    }
    if (packed > (UINT64_MAX - size) / 100) {
        return 32767;
    }
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>((packed * 100 + size / 2) / size, 32767));
}

// Writes to a file, turning CR LF into LF for text entries when asked.
class FileWriter final {
  public:
    FileWriter(int fd, bool lineEnds) : m_fd(fd), m_lineEnds(lineEnds) {}

    int Write(const unsigned char* data, std::size_t size) {
        if (m_fd < 0) {
            return 0;
        }
        if (!m_lineEnds) {
            return WriteAll(data, size);
        }
        m_buffer.clear();
        for (std::size_t i = 0; i < size; ++i) {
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

    int Finish() {
        if (m_pendingCr) {
            m_pendingCr = false;
            const unsigned char cr = '\r';
            return WriteAll(&cr, 1);
        }
        return 0;
    }

  private:
    int WriteAll(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return 0;
    }

    int m_fd;
    bool m_lineEnds;
    bool m_pendingCr = false;
    std::vector<unsigned char> m_buffer;
};

}  // namespace

UnzipRun::UnzipRun(const UzpRunOptions& options, UzpCallbacks& callbacks,
                   std::vector<std::string> include, std::vector<std::string> exclude)
    : m_options(options),
      m_callbacks(callbacks),
      m_include(std::move(include)),
      m_exclude(std::move(exclude)),
      m_includeMatched(m_include.size(), false) {}

UnzipRun::~UnzipRun() {
    StopWorkers();
    if (m_zip != nullptr) {
        zip_discard(m_zip);
    }
}

void UnzipRun::Say(Level level, const std::string& text) {
    if (m_callbacks.Print == nullptr || static_cast<int>(level) < m_options.MessageLevel) {
        return;
    }
    m_callbacks.Print(text.c_str(),
                      static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)));
}

void UnzipRun::Note(std::int32_t code) {
    m_result = std::max(m_result, code);
    if (code == UZP_DISK_FULL || code == UZP_NO_MEMORY) {
        m_stop = true;
    }
}

void UnzipRun::Fail(const std::string& shown, const EntryStatus& status) {
    Say(Level::Error, "error: " + shown + ": " + status.message);
    Note(status.code);
}

std::int32_t UnzipRun::Execute() {
    auto opened = ZipArchive::Open(m_options.ArchivePath);
    if (!opened.archive) {
        Say(Level::Error, "error: " + opened.message);
        return opened.code;
    }
    m_archive = std::move(opened.archive);
    if (m_options.ListEntries != 0) {
        List();
    } else {
        Extract();
    }
    for (std::size_t i = 0; i < m_include.size(); ++i) {
        if (!m_includeMatched[i] && m_result != UZP_ABORTED) {
            Say(Level::Warning, "warning: no entry matches " + m_include[i]);
            Note(UZP_NO_MATCH);
        }
    }
    std::uint64_t size = 0;
    std::uint64_t packed = 0;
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
        const auto when = static_cast<std::time_t>(e.modified);
        localtime_r(&when, &tm);
        m_callbacks.Message(static_cast<std::uint32_t>(e.packedSize),
                            static_cast<std::int32_t>(std::min<std::uint64_t>(e.size, INT32_MAX)),
                            PackedPercent(e.packedSize, e.size), tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_year + 1900, tm.tm_hour, tm.tm_min, 0, path.data(), method.data(),
                            e.crc, e.Encrypted() ? '\x40' : '\0');
    }
}

void UnzipRun::Extract() {
    if (const std::string error = m_archive->CheckLayout(); !error.empty()) {
        Say(Level::Error, "error: " + m_archive->Path() + ": " + error);
        Note(UZP_BAD_ARCHIVE);
        return;
    }
    const bool testing = m_options.TestArchive != 0;
    if (!testing) {
        const char* target = m_options.TargetFolder != nullptr ? m_options.TargetFolder : "";
        if (const std::string error = m_tree.Open(target); !error.empty()) {
            Say(Level::Error, "error: " + error);
            Note(UZP_BAD_CALL);
            return;
        }
        m_umask = CurrentUmask();
    }
    StartWorkers();
    for (const ZipEntry& e : m_archive->Entries()) {
        if (m_stop) {
            break;
        }
        if (!Selected(e) || ServiceStops(e)) {
            continue;
        }
        ProcessEntry(e);
    }
    Drain();
    StopWorkers();
    if (!testing && !m_stop) {
        RestoreLinks();
    }
    if (!testing) {
        RestoreFolderTimes();
    }
}

mode_t UnzipRun::FileMode(const ZipEntry& entry) const {
    const std::uint32_t unixMode = entry.UnixMode();
    mode_t mode = unixMode != 0 ? (unixMode & 0777) : 0666;
    if (unixMode == 0 && (entry.externalAttributes & 1U) != 0) {
        mode &= ~static_cast<mode_t>(0222);  // read-only on DOS and Windows
    }
    return mode & ~m_umask;
}

void UnzipRun::ProcessEntry(const ZipEntry& e) {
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
            Drain();
            RunJob(nullptr, *job);
            Finish(*job);
        }
        return;
    }

    std::string reason;
    const auto relative = SafeRelativePath(e.name, m_options.UseFolderNames != 0,
                                           m_options.SpaceToUnderscore != 0, reason);
    if (!relative) {
        Say(Level::Warning, "skipping: " + e.name + ": " + reason);
        Note(UZP_WARNING);
        return;
    }
    if (relative->empty()) {
        return;
    }
    if (m_tree.Full()) {
        // Folder handles are about to be closed; no worker may be using one.
        Drain();
        m_tree.Forget();
    }
    std::string error;
    if (e.IsFolder()) {
        if (m_options.UseFolderNames == 0) {
            return;
        }
        if (m_tree.Folder(*relative, true, error) < 0) {
            Say(Level::Error, "error: " + error);
            Note(UZP_ENTRY_ERROR);
            return;
        }
        const std::uint32_t unixMode = e.UnixMode();
        m_folders.push_back(
            {*relative, unixMode != 0 ? static_cast<mode_t>(unixMode & 0777) : 0, e.modified});
        Say(Level::Entry, "creating: " + m_tree.Shown(*relative) + "/");
        return;
    }
    if (e.IsSymlink()) {
        // Links come last, so no entry of this archive is written through one.
        m_links.push_back({e.index, *relative});
        return;
    }

    auto job = std::make_unique<Job>();
    job->entry = e.index;
    job->shown = m_tree.Shown(*relative);
    job->mode = FileMode(e);
    SplitParent(*relative, job->parent, job->leaf);

    if (!EntryDecoder::Handles(e)) {
        // Ask for a password before anything is created, so that a refused
        // entry leaves no empty file behind.
        Drain();
        EntryStatus status;
        zip_file* file = OpenThroughLibzip(e, status);
        if (file == nullptr) {
            Fail(job->shown, status);
            return;
        }
        zip_fclose(file);
    }
    job->parentFd = m_tree.Folder(job->parent, true, error);
    if (job->parentFd < 0) {
        Say(Level::Error, "error: " + error);
        Note(UZP_ENTRY_ERROR);
        return;
    }
    // Two entries of one name are written one after the other.
    if (!m_written.insert(*relative).second) {
        Drain();
    }
    if (EntryDecoder::Handles(e)) {
        Dispatch(std::move(job));
    } else {
        RunJob(nullptr, *job);
        Finish(*job);
    }
}

// Clears the way for a new file: false when an existing one is kept.
bool UnzipRun::MakeRoomFor(const ZipEntry& e, int parentFd, const std::string& leaf,
                           const std::string& shown) {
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
    if (m_options.ExtractOnlyNewer != 0) {
        replace = e.modified > static_cast<std::int64_t>(st.st_mtime);
    } else if (m_options.OverwriteExisting != 0 || m_replaceAll) {
        replace = true;
    } else if (!m_replaceNone && m_options.PromptToOverwrite != 0 &&
               m_callbacks.Replace != nullptr) {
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

void UnzipRun::RunJob(EntryDecoder* decoder, Job& job) {
    const ZipEntry& e = m_archive->Entries()[job.entry];
    if (job.parentFd >= 0) {
        // Created with its final mode (the umask applies), and always as a new
        // file; an existing one goes back to the calling thread and the
        // overwrite rules.
        job.fd = ::openat(job.parentFd, job.leaf.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, job.mode);
        if (job.fd < 0) {
            job.status = errno == EEXIST ? EntryStatus{kExists, {}} : WriteFailure(errno);
            return;
        }
    }
    FileWriter writer(job.fd, m_options.ConvertLineEnds != 0 && e.IsText());
    const EntrySink sink = [&writer](const unsigned char* data, std::size_t size) {
        return writer.Write(data, size);
    };
    job.status =
        decoder != nullptr ? decoder->Decode(*m_archive, e, sink) : DecodeThroughLibzip(e, sink);
    if (job.fd < 0) {
        return;
    }
    if (job.status.Ok()) {
        if (const int error = writer.Finish(); error != 0) {
            job.status = WriteFailure(error);
        }
    }
    if (job.status.Ok()) {
        const timespec times[2] = {{static_cast<time_t>(e.modified), 0},
                                   {static_cast<time_t>(e.modified), 0}};
        ::futimens(job.fd, times);
    }
    if (::close(job.fd) != 0 && job.status.Ok()) {
        job.status = WriteFailure(errno);
    }
    job.fd = -1;
}

void UnzipRun::Finish(Job& job) {
    const ZipEntry& e = m_archive->Entries()[job.entry];
    const bool testing = m_options.TestArchive != 0;
    if (job.status.code == kExists) {
        std::string error;
        job.status = {};
        job.parentFd = m_tree.Folder(job.parent, true, error);
        if (job.parentFd < 0) {
            Say(Level::Error, "error: " + error);
            Note(UZP_ENTRY_ERROR);
            return;
        }
        if (!MakeRoomFor(e, job.parentFd, job.leaf, job.shown)) {
            return;
        }
        RunJob(EntryDecoder::Handles(e) ? &m_decoder : nullptr, job);
        if (job.status.code == kExists) {
            job.status = WriteFailure(EEXIST);
        }
    }
    if (job.status.Ok()) {
        if (testing) {
            Say(Level::Entry, "testing: " + job.shown + "  OK");
        } else {
            Say(Level::Entry, (e.method == 0 ? "extracting: " : "inflating: ") + job.shown);
        }
        return;
    }
    if (!testing) {
        // A failed entry leaves no partial file behind.
        std::string error;
        const int parentFd = m_tree.Folder(job.parent, false, error);
        if (parentFd >= 0) {
            ::unlinkat(parentFd, job.leaf.c_str(), 0);
        }
    }
    Fail(job.shown, job.status);
}

void UnzipRun::StartWorkers() {
    // The calling thread takes jobs too while it waits, so one core is left
    // for it.
    const unsigned hardware = std::thread::hardware_concurrency();
    unsigned cores = std::clamp(hardware > 1 ? hardware - 1 : 1U, 1U, 3U);
    if (const char* forced = std::getenv("VELLUMAR_UNZIP_THREADS"); forced != nullptr) {
        cores = static_cast<unsigned>(std::atoi(forced));
    }
    for (unsigned i = 0; i < cores; ++i) {
        m_workers.emplace_back([this] { WorkerLoop(); });
    }
}

void UnzipRun::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
}

void UnzipRun::WorkerLoop() {
    std::unique_ptr<EntryDecoder> decoder;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_shutdown && m_pending.empty()) {
                ++m_idle;
                m_workReady.wait(lock);
                --m_idle;
            }
            if (m_pending.empty()) {
                return;
            }
            job = m_pending.front();
            m_pending.pop_front();
        }
        try {
            if (!decoder) {
                decoder = std::make_unique<EntryDecoder>();
            }
            RunJob(decoder.get(), *job);
        } catch (const std::bad_alloc&) {
            job->status = {UZP_NO_MEMORY, "out of memory"};
        }
        JobDone(*job);
    }
}

void UnzipRun::JobDone(Job& job) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job.done.store(true, std::memory_order_release);
        --m_unfinished;
        // The calling thread sleeps only until what it waits for has come.
        wake = m_waiting && (&job == m_waitFor || m_unfinished <= m_waitUnfinished);
    }
    if (wake) {
        m_jobDone.notify_one();
    }
}

void UnzipRun::Dispatch(std::unique_ptr<Job> job) {
    if (m_workers.empty()) {
        RunJob(&m_decoder, *job);
        Finish(*job);
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(job.get());
        ++m_unfinished;
        wake = m_idle > 0;
    }
    m_inFlight.push_back(std::move(job));
    if (wake) {
        m_workReady.notify_one();
    }
    Collect();
    // A full window is worked down to half before more is handed out, so the
    // calling thread wakes once per many entries rather than once per entry.
    if (m_unfinished.load(std::memory_order_relaxed) >= kMaxUnfinished ||
        m_inFlight.size() >= kMaxInFlight) {
        WaitUntil(kMaxUnfinished / 2, kMaxInFlight / 2);
    }
}

// Reports the finished jobs at the front, in archive order.
void UnzipRun::Collect() {
    while (!m_inFlight.empty() && m_inFlight.front()->done.load(std::memory_order_acquire)) {
        const std::unique_ptr<Job> job = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        Finish(*job);
    }
}

// Reports finished jobs until at most `unfinished` are still being worked on
// and at most `inFlight` wait to be reported. Rather than sleep while jobs are
// queued, the calling thread takes the oldest queued one itself.
void UnzipRun::WaitUntil(std::size_t unfinished, std::size_t inFlight) {
    for (;;) {
        Collect();
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const bool reported = m_inFlight.size() <= inFlight;
            if (m_unfinished <= unfinished && reported) {
                return;
            }
            if (m_pending.empty()) {
                // Too many to report: wait for the oldest; else for the count.
                Job* front = reported ? nullptr : m_inFlight.front().get();
                m_waiting = true;
                m_waitFor = front;
                m_waitUnfinished = reported ? unfinished : 0;
                m_jobDone.wait(lock, [&] {
                    return (front != nullptr && front->done.load(std::memory_order_acquire)) ||
                           m_unfinished <= m_waitUnfinished;
                });
                m_waiting = false;
                m_waitFor = nullptr;
                continue;
            }
            job = m_pending.front();
            m_pending.pop_front();
        }
        try {
            RunJob(&m_decoder, *job);
        } catch (const std::bad_alloc&) {
            job->status = {UZP_NO_MEMORY, "out of memory"};
        }
        JobDone(*job);
    }
}

void UnzipRun::Drain() {
    if (!m_inFlight.empty()) {
        WaitUntil(0, 0);
    }
}

zip_file* UnzipRun::OpenThroughLibzip(const ZipEntry& e, EntryStatus& status) {
    if (m_zip == nullptr) {
        int error = 0;
        m_zip = zip_open(m_archive->Path().c_str(), ZIP_RDONLY, &error);
        if (m_zip == nullptr) {
            zip_error_t z;
            zip_error_init_with_code(&z, error);
            status = {UZP_BAD_ARCHIVE, std::string("cannot read entry: ") + zip_error_strerror(&z)};
            zip_error_fini(&z);
            return nullptr;
        }
    }
    // Both readers must agree on which entry this is.
    const char* name = zip_get_name(m_zip, e.index, ZIP_FL_ENC_RAW);
    if (name == nullptr || e.rawName != name) {
        status = {UZP_BAD_ARCHIVE, "cannot read entry: directory damaged"};
        return nullptr;
    }
    auto open = [&](const char* password) {
        zip_error_clear(m_zip);
        return password != nullptr ? zip_fopen_index_encrypted(m_zip, e.index, 0, password)
                                   : zip_fopen_index(m_zip, e.index, 0);
    };
    auto failure = [&]() {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        const std::string text = zip_strerror(m_zip);
        if (code == ZIP_ER_WRONGPASSWD) {
            return EntryStatus{UZP_BAD_PASSWORD, "incorrect password"};
        }
        if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP) {
            return EntryStatus{UZP_UNSUPPORTED, "unsupported method: " + text};
        }
        return EntryStatus{UZP_ENTRY_ERROR, text};
    };
    if (!e.Encrypted()) {
        zip_file* file = open(nullptr);
        if (file == nullptr) {
            status = failure();
        }
        return file;
    }
    if (!m_password.empty()) {
        if (zip_file* file = open(m_password.c_str()); file != nullptr) {
            return file;
        }
        if (status = failure(); status.code != UZP_BAD_PASSWORD) {
            return nullptr;
        }
    }
    if (m_callbacks.Password == nullptr) {
        status = {UZP_BAD_PASSWORD, "encrypted, and no password given"};
        return nullptr;
    }
    std::array<char, 256> buffer{};
    if (m_callbacks.Password(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                             "Enter password for", e.name.c_str()) != 0) {
        status = {UZP_BAD_PASSWORD, "encrypted, and no password given"};
        return nullptr;
    }
    std::string password(buffer.data(), ::strnlen(buffer.data(), buffer.size() - 1));
    std::fill(buffer.begin(), buffer.end(), '\0');
    zip_file* file = open(password.c_str());
    if (file == nullptr) {
        status = failure();
        return nullptr;
    }
    m_password = std::move(password);
    return file;
}

EntryStatus UnzipRun::DecodeThroughLibzip(const ZipEntry& e, const EntrySink& sink) {
    EntryStatus status;
    zip_file* file = OpenThroughLibzip(e, status);
    if (file == nullptr) {
        return status;
    }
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
        if (size > e.size - made) {
            status = {UZP_ENTRY_ERROR, "data longer than the declared size"};
            break;
        }
        made += size;
        crc = libdeflate_crc32(crc, piece.data(), size);
        if (const int error = sink(piece.data(), size); error != 0) {
            status = WriteFailure(error);
            break;
        }
    }
    zip_fclose(file);
    if (status.Ok() && made != e.size) {
        status = {UZP_ENTRY_ERROR, "data shorter than the declared size"};
    }
    // Version 2 of the AES format leaves the CRC out and authenticates instead.
    if (status.Ok() && e.aesVersion != 2 && crc != e.crc) {
        status = {UZP_ENTRY_ERROR, "CRC mismatch"};
    }
    return status;
}

EntryStatus UnzipRun::DecodeAny(EntryDecoder& decoder, const ZipEntry& entry,
                                const EntrySink& sink) {
    return EntryDecoder::Handles(entry) ? decoder.Decode(*m_archive, entry, sink)
                                        : DecodeThroughLibzip(entry, sink);
}

void UnzipRun::RestoreLinks() {
    for (const Link& link : m_links) {
        if (m_tree.Full()) {
            m_tree.Forget();
        }
        const ZipEntry& e = m_archive->Entries()[link.entry];
        const std::string shown = m_tree.Shown(link.path);
        if (e.size > kLinkTargetLimit) {
            Say(Level::Warning, "skipping: " + shown + ": link target too long");
            Note(UZP_WARNING);
            continue;
        }
        std::string target;
        const EntryStatus status =
            DecodeAny(m_decoder, e, [&target](const unsigned char* data, std::size_t size) {
                target.append(reinterpret_cast<const char*>(data), size);
                return 0;
            });
        if (!status.Ok()) {
            Fail(shown, status);
            continue;
        }
        if (!LinkStaysInside(link.path, target)) {
            Say(Level::Warning,
                "skipping: " + shown + " -> " + target + ": link points outside the target folder");
            Note(UZP_WARNING);
            continue;
        }
        std::string parent;
        std::string leaf;
        std::string error;
        SplitParent(link.path, parent, leaf);
        const int parentFd = m_tree.Folder(parent, true, error);
        if (parentFd < 0) {
            Say(Level::Error, "error: " + error);
            Note(UZP_ENTRY_ERROR);
            continue;
        }
        if (!MakeRoomFor(e, parentFd, leaf, shown)) {
            continue;
        }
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
        std::string error;
        const int fd = m_tree.Folder(folder.path, false, error);
        if (fd < 0) {
            continue;
        }
        const timespec times[2] = {{static_cast<time_t>(folder.modified), 0},
                                   {static_cast<time_t>(folder.modified), 0}};
        ::futimens(fd, times);
        if (folder.mode != 0) {
            ::fchmod(fd, folder.mode & ~m_umask);
        }
    }
}

}  // namespace vellumar::unzip
