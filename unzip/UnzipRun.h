#pragma once

#include "unzip/EntryDecoder.h"
#include "unzip/OutputTree.h"
#include "unzip/UnzipLibrary.h"
#include "unzip/ZipArchive.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

struct zip;
struct zip_file;

namespace vellumar::unzip {

// One call of the library: lists, tests or extracts one archive. Stored and
// deflated entries are decoded and written on worker threads, and on the
// calling thread while it waits for them; every callback runs on the calling
// thread, in archive order. Nothing is written outside the target folder.
// VELLUMAR_UNZIP_THREADS sets the number of workers (default: one less than
// the cores; 0: all work on the calling thread).
class UnzipRun final {
  public:
    UnzipRun(const UzpRunOptions& options, UzpCallbacks& callbacks,
             std::vector<std::string> include, std::vector<std::string> exclude);
    ~UnzipRun();
    UnzipRun(const UnzipRun&) = delete;
    UnzipRun& operator=(const UnzipRun&) = delete;

    std::int32_t Execute();

  private:
    // One file being written (or tested) by a worker.
    struct Job {
        std::uint32_t entry = 0;
        int parentFd = -1;  // -1 when testing
        int fd = -1;
        std::string parent;
        std::string leaf;
        std::string shown;
        mode_t mode = 0;
        EntryStatus status;
        std::atomic<bool> done{false};
    };
    struct Link {
        std::uint32_t entry;
        std::string path;
    };
    struct FolderTimes {
        std::string path;
        mode_t mode;
        std::int64_t modified;
    };
    enum class Level { Entry = 0, Warning = 1, Error = 2 };

    void Say(Level level, const std::string& text);
    void Note(std::int32_t code);
    void Fail(const std::string& shown, const EntryStatus& status);

    void List();
    void Extract();
    bool Selected(const ZipEntry& entry);
    bool ServiceStops(const ZipEntry& entry);
    void ProcessEntry(const ZipEntry& entry);
    bool MakeRoomFor(const ZipEntry& entry, int parentFd, const std::string& leaf,
                     const std::string& shown);
    void RestoreLinks();
    void RestoreFolderTimes();

    void StartWorkers();
    void StopWorkers();
    void WorkerLoop();
    void RunJob(EntryDecoder* decoder, Job& job);
    void JobDone(Job& job);
    void Dispatch(std::unique_ptr<Job> job);
    void Collect();
    void WaitUntil(std::size_t unfinished, std::size_t inFlight);
    void Drain();
    void Finish(Job& job);

    zip_file* OpenThroughLibzip(const ZipEntry& entry, EntryStatus& status);
    EntryStatus DecodeThroughLibzip(const ZipEntry& entry, const EntrySink& sink);
    EntryStatus DecodeAny(EntryDecoder& decoder, const ZipEntry& entry, const EntrySink& sink);
    mode_t FileMode(const ZipEntry& entry) const;

    UzpRunOptions m_options;
    UzpCallbacks& m_callbacks;
    std::vector<std::string> m_include;
    std::vector<std::string> m_exclude;
    std::vector<bool> m_includeMatched;

    std::unique_ptr<ZipArchive> m_archive;
    OutputTree m_tree;
    EntryDecoder m_decoder;  // for the calling thread
    zip* m_zip = nullptr;
    std::string m_password;
    mode_t m_umask = 022;
    std::int32_t m_result = UZP_OK;
    bool m_stop = false;
    bool m_replaceAll = false;
    bool m_replaceNone = false;
    std::vector<Link> m_links;
    std::vector<FolderTimes> m_folders;
    std::unordered_set<std::string> m_written;

    // Jobs queued for the workers and the count not yet done are shared under
    // m_mutex; m_inFlight (archive order, awaiting report) is the calling
    // thread's own.
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_jobDone;
    std::deque<Job*> m_pending;
    std::atomic<std::size_t> m_unfinished{0};
    std::size_t m_idle = 0;
    bool m_waiting = false;
    const Job* m_waitFor = nullptr;
    std::size_t m_waitUnfinished = 0;
    bool m_shutdown = false;
    std::vector<std::thread> m_workers;
    std::deque<std::unique_ptr<Job>> m_inFlight;
};

}  // namespace vellumar::unzip
