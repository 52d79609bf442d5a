#pragma once

#include "unzip/EntryDecoder.h"
#include "unzip/LibzipHandles.h"
#include "unzip/OrderedPool.h"
#include "unzip/OutputTree.h"
#include "unzip/UnzipLibrary.h"
#include "unzip/ZipArchive.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace vellumar::unzip {

// The most workers a run starts, whatever it is asked for: beyond this the
// writes to one disk only queue up.
inline constexpr unsigned kMaxUnzipWorkers = 64;

// How many workers a run starts: `forced` (the text of
// VELLUMAR_UNZIP_THREADS, or null) when it is a whole number from 0 up,
// clamped to kMaxUnzipWorkers; otherwise one less than the `hardware` cores,
// at least 1 and at most 3. Anything else in `forced` (a sign, letters, an
// empty text) is ignored.
unsigned UnzipWorkerCount(const char* forced, unsigned hardware);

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
        std::string parent;
        std::string leaf;
        std::string shown;
        mode_t mode = 0;
        Status status;
    };
    // A thread's decoder: the calling thread lends its own, a worker makes one
    // when it first needs it.
    struct ThreadDecoder {
        EntryDecoder* borrowed = nullptr;
        std::unique_ptr<EntryDecoder> own;
        EntryDecoder& Get();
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
    void Fail(const std::string& shown, const Status& status);
    void Fail(const Status& status);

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
    void RunJob(EntryDecoder* decoder, Job& job);
    // RunJob on a pool thread; running out of memory fails the entry.
    void WorkOn(ThreadDecoder& decoder, Job& job);
    void Dispatch(std::unique_ptr<Job> job);
    void Drain();
    void Finish(Job& job);

    // An entry opened through libzip, or why it could not be.
    struct LibzipEntry {
        ZipFileHandle file;
        Status status;
    };
    LibzipEntry OpenThroughLibzip(const ZipEntry& entry);
    Status DecodeThroughLibzip(const ZipEntry& entry, const EntrySink& sink);
    Status DecodeAny(EntryDecoder& decoder, const ZipEntry& entry, const EntrySink& sink);
    mode_t FileMode(const ZipEntry& entry) const;

    UzpRunOptions m_options;
    UzpCallbacks& m_callbacks;
    std::vector<std::string> m_include;
    std::vector<std::string> m_exclude;
    std::vector<bool> m_includeMatched;

    std::unique_ptr<ZipArchive> m_archive;
    OutputTree m_tree;
    EntryDecoder m_decoder;  // for the calling thread
    ThreadDecoder m_callerDecoder{&m_decoder, nullptr};
    ZipHandle m_zip;
    std::string m_password;
    mode_t m_umask = 022;
    std::int32_t m_result = UZP_OK;
    bool m_stop = false;
    bool m_replaceAll = false;
    bool m_replaceNone = false;
    std::vector<Link> m_links;
    std::vector<FolderTimes> m_folders;
    std::unordered_set<std::string> m_written;

    // Last, so that its threads end before anything they use goes.
    OrderedPool<Job, ThreadDecoder> m_pool;
};

}  // namespace vellumar::unzip
