// Fuzz target: lists, tests and extracts arbitrary bytes as an archive. Built
// with libFuzzer under clang, or with StandaloneDriver.cpp to replay inputs.
#include "unzip/UnzipLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Scratch folder made once by LLVMFuzzerInitialize; each input reuses it for the archive copy and
// for the extraction target.
std::string g_folder;

std::int32_t Print(const char*, std::int32_t) {
    return 0;
}
std::int32_t Replace(char*) {
    return UZP_REPLACE_YES;
}
// Writes "pw" and its terminating zero (three bytes) only when the library offers more than three;
// a smaller buffer is left as it came. Returns 0 in both cases.
std::int32_t Password(char* buffer, std::int32_t size, const char*, const char*) {
    if (size > 3) {
        std::memcpy(buffer, "pw", 3);
    }
    return 0;
}
// The numbers are ignored. The volatile result keeps the compiler from dropping the two strnlen
// reads.
void Message(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, std::int32_t, char, const char* path, const char* method, std::uint32_t,
             char) {
    // Read what a caller may read: 256 bytes of each buffer.
    volatile std::size_t n = ::strnlen(path, 256) + ::strnlen(method, 256);
    (void)n;
}
// Scans at most count bytes of name and stops early at a zero byte.
std::int32_t Service(const char* name, std::int32_t count) {
    volatile std::size_t n = ::strnlen(name, static_cast<std::size_t>(count));
    (void)n;
    return 0;
}

// One library run over the file at archive, with folder names, overwriting and line-end conversion
// on; list and test pick the mode. The callbacks answer every question at once, so no run waits
// for input.
std::int32_t Run(const std::string& archive, const std::string& target, std::int32_t list,
                 std::int32_t test) {
    UzpRunOptions options{};
    options.ListEntries = list;
    options.TestArchive = test;
    options.UseFolderNames = 1;
    options.OverwriteExisting = 1;
    options.ConvertLineEnds = 1;
    options.ArchivePath = archive.c_str();
    options.TargetFolder = target.c_str();
    UzpCallbacks callbacks{};
    callbacks.Print = &Print;
    callbacks.Replace = &Replace;
    callbacks.Password = &Password;
    callbacks.Message = &Message;
    callbacks.Service = &Service;
    // Both name lists are empty in the library's form: count 0, one empty string, then a null
    // pointer.
    char empty[1] = {0};
    char* none[2] = {empty, nullptr};
    return Wiz_SingleEntryUnzip(0, none, 0, none, &options, &callbacks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One thread keeps runs repeatable; VELLUMAR_UNZIP_THREADS=2 fuzzes the workers.
    ::setenv("VELLUMAR_UNZIP_THREADS", "0", 0);
    const char* base = std::getenv("VELLUMAR_FUZZ_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/unzip-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the created folder's name. Without
    // a folder no input can run, hence abort.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archive = g_folder + "/input.zip";
    const std::string target = g_folder + "/out";
    // Each input overwrites the same file. A failed open or a short write aborts rather than
    // handing the library a partial archive.
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
    // Listing, testing and extracting take different library paths over the same bytes.
    Run(archive, target, 1, 0);
    Run(archive, target, 0, 1);
    Run(archive, target, 0, 0);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing. Removing the out folder lets
    // the next input start without this one's files.
    std::filesystem::remove_all(target, ec);
    return 0;
}
