#pragma once

#include "unzip/UnzipLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellumar {

class cUnzip;

// The options record as an unzipper keeps it: flags are 1 or 0, texts are the
// program's own strings. CallUnzipDll hands it to the library and copies the
// library's view of it back afterwards.
struct UnzipOptions {
    std::int32_t ExtractOnlyNewer = 0;
    std::int32_t SpaceToUnderScore = 0;
    std::int32_t PromptToOverwrite = 0;
    std::int32_t MessageLevel = 0;
    std::int32_t Unused16 = 0;
    std::int32_t TestZip = 0;
    std::int32_t ListOnly = 0;
    std::int32_t Unused28 = 0;
    std::int32_t Unused32 = 0;
    std::int32_t UseFolderNames = 0;
    std::int32_t OverwriteExisting = 0;
    std::int32_t ConvertCRToCRLF = 0;
    std::int32_t Unused48 = 0;
    std::int32_t CaseSensitiveFileNames = 0;
    std::int32_t Unused56 = 0;
    std::string ZipFile;
    std::string UnzipFolder;
};

// The only code that talks to the unzip library: one run per CallUnzipDll, the
// five callbacks the library calls during it, and the module state that routes
// them to the unzipper of the run. Everything runs on the calling thread; one
// run at a time.
namespace mUnzip {

// Slots of a name list; a list holds at most kNameSlots - 1 names.
inline constexpr std::size_t kNameSlots = 1024;

// One library run for `unzipper`. includeNames[i - 1] is include name i (the
// same for excludeNames). Returns the library's result. Any failure (a list of
// 1024 or more names: error 9) is raised again with its number and
// description and the source "<executable name>.VBUnzip", and releases the
// current unzipper; after a normal return the unzipper stays current.
std::int32_t CallUnzipDll(cUnzip& unzipper, UnzipOptions& options, std::int32_t includeCount,
                          std::vector<std::string>& includeNames, std::int32_t excludeCount,
                          std::vector<std::string>& excludeNames);

// Returns its argument: the address of a routine for a callback record.
template <typename Routine>
Routine* FunctionAddress(Routine* routine) {
    return routine;
}

// Replaces every occurrence of `find` in `text`; returns the 1-based position
// just after the last replacement, or 1 when nothing was replaced.
std::int32_t ReplaceSeparators(std::string& text, const std::string& find,
                               const std::string& replaceWith);

// Splits a path the library reported into folder ("\" separators) and bare
// name: "docs/sub/a.txt" gives "docs\sub" and "a.txt". The path is cut at its
// first zero character; without a separator `folder` is left alone.
void SplitEntryPath(std::string& path, std::string& folder);

// The callbacks. They never throw: a failing step is skipped and the value held
// so far is returned.
std::int32_t PrintCallback(const char* text, std::int32_t count);
std::int32_t ReplaceCallback(char* name);
std::int32_t PasswordCallback(char* buffer, std::int32_t bufferSize, const char* prompt,
                              const char* entryName);
void MessageCallback(std::uint32_t packedSize, std::int32_t size, std::int32_t factor,
                     std::int32_t month, std::int32_t day, std::int32_t year, std::int32_t hour,
                     std::int32_t minute, char unused, const char* path, const char* method,
                     std::uint32_t crc, char marker);
std::int32_t ServiceCallback(const char* name, std::int32_t count);

// The unzipper of the latest run, or null before the first run, after a failed
// one, or once that unzipper is gone.
cUnzip* CurrentUnzipper();
// Called by an unzipper that goes away.
void ForgetUnzipper(const cUnzip* unzipper);
// True once the user declined to give a password during the current run.
bool PasswordGivenUp();

// The library entry point CallUnzipDll calls; tests put a recorder in its
// place. Returns the previous one.
using SingleEntryUnzipFunction = std::int32_t (*)(std::int32_t, char**, std::int32_t, char**,
                                                  UzpRunOptions*, UzpCallbacks*);
SingleEntryUnzipFunction SetSingleEntryUnzip(SingleEntryUnzipFunction function);

// OLE Automation date (days since 30 December 1899) of a calendar date and
// time; out-of-range months and days roll over into the next or previous ones.
double DateSerial(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                  std::int32_t minute);

}  // namespace mUnzip
}  // namespace vellumar
