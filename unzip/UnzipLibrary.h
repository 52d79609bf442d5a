#pragma once

// The program's own unzip library, callable from C. One call lists, tests or
// extracts one ZIP archive and reports back through five callbacks, always on
// the calling thread and in archive order, before the call returns.
//
// Texts are zero-terminated UTF-8 (this platform's "ANSI"). Integer fields are
// 32-bit; pointer fields have the platform's native width.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Options of one run, in this order. Flags hold 1 or 0.
typedef struct UzpRunOptions {
    int32_t ExtractOnlyNewer;   // extract an entry only when it is newer than the existing file
    int32_t SpaceToUnderscore;  // write every blank of a name as "_"
    int32_t PromptToOverwrite;  // ask the replace callback before replacing an existing file
    int32_t MessageLevel;       // 0: every line, 1: warnings and errors, 2: errors, 3+: none
    int32_t Unused16;           // always 0
    int32_t TestArchive;        // check every entry's data and CRC, write nothing
    int32_t ListEntries;        // 1: report every entry to the message callback, write nothing
    int32_t Unused28;           // always 0
    int32_t Unused32;           // always 0
    int32_t UseFolderNames;  // 1: recreate the entries' folders; 0: every file lands in the target
    int32_t OverwriteExisting;   // replace existing files without asking
    int32_t ConvertLineEnds;     // text entries get this platform's line ends (LF)
    int32_t Unused48;            // always 0
    int32_t CaseSensitiveNames;  // 1: include and exclude names match case-sensitively
    int32_t Unused56;            // always 0
    const char* ArchivePath;     // the archive
    const char* TargetFolder;    // created when missing; "" is the current folder
} UzpRunOptions;

// Receives one message line (no line end) of `count` bytes; the result is ignored.
typedef int32_t (*UzpPrintFn)(const char* text, int32_t count);
// Asked before an existing file is replaced when PromptToOverwrite is set; the
// name is the path being written. Returns one of the UZP_REPLACE_ codes.
typedef int32_t (*UzpReplaceFn)(char* name);
// Asked for the password of an encrypted entry: writes the password into
// `buffer` (at most bufferSize - 1 bytes; the library keeps the buffer zeroed, so
// it stays terminated) and returns 0, or returns non-zero to give no password.
typedef int32_t (*UzpPasswordFn)(char* buffer, int32_t bufferSize, const char* prompt,
                                 const char* entryName);
// One listed entry: packed size (low 32 bits), size (clamped to 31 bits), the
// packed size as a rounded percentage of the size, month, day, four-digit year,
// hour, minute, 0, the entry's path (zero-terminated), the method's name
// ("Stored", "Deflated", ...), the CRC, and a marker with bit 6 (64) set for an
// encrypted entry.
typedef void (*UzpMessageFn)(uint32_t packedSize, int32_t size, int32_t factor, int32_t month,
                             int32_t day, int32_t year, int32_t hour, int32_t minute, char unused,
                             const char* path, const char* method, uint32_t crc, char marker);
// Called once per entry before it is handled, with the entry's name and its
// length in bytes. Returning 1 stops the run (result UZP_ABORTED).
typedef int32_t (*UzpServiceFn)(const char* name, int32_t count);

typedef struct UzpCallbacks {
    UzpPrintFn Print;
    void* Sound;  // not used
    UzpReplaceFn Replace;
    UzpPasswordFn Password;
    UzpMessageFn Message;
    UzpServiceFn Service;
    // Written by the library after the run: total size, total packed size (both
    // clamped to 32 bits), packed percentage, number of entries, comment length.
    uint32_t Totals[5];
} UzpCallbacks;

// Replies of the replace callback.
#define UZP_REPLACE_NO 100    // keep this existing file
#define UZP_REPLACE_YES 101   // replace this file
#define UZP_REPLACE_ALL 102   // replace this and every later existing file without asking
#define UZP_REPLACE_NONE 103  // keep this and every later existing file without asking

// Results of UzpSingleEntryUnzip. When several things went wrong the highest
// code is returned.
#define UZP_OK 0
#define UZP_WARNING 1        // done, but some entries were skipped (unsafe name or link, ...)
#define UZP_ENTRY_ERROR 2    // some entries failed: CRC or size mismatch, bad data, write error
#define UZP_BAD_ARCHIVE 3    // not a readable ZIP archive (damaged, truncated, overlapping data)
#define UZP_NO_MEMORY 4      // out of memory
#define UZP_NO_ARCHIVE 9     // the archive cannot be opened
#define UZP_BAD_CALL 10      // missing record, or the target folder cannot be made
#define UZP_NO_MATCH 11      // an include name matched no entry
#define UZP_DISK_FULL 50     // the disk is full
#define UZP_ABORTED 80       // the service callback stopped the run
#define UZP_UNSUPPORTED 81   // an entry uses a method or encryption that is not supported
#define UZP_BAD_PASSWORD 82  // an encrypted entry got no password or a wrong one

// Lists (ListEntries = 1), tests or extracts the archive. With includeCount 0
// every entry is taken, otherwise the entries matching one of the include
// names (exact, or a wildcard pattern with * ? [...]); entries matching an
// exclude name are left out. Each list may end early with "" or a null slot.
int32_t Wiz_SingleEntryUnzip(int32_t includeCount, char** includeList, int32_t excludeCount,
                             char** excludeList, UzpRunOptions* options, UzpCallbacks* callbacks);

// Version record, 64 bytes.
typedef struct UzpVersionRecord {
    uint32_t Length;  // 64 on the way in
    uint32_t Flags;
    char BetaLevel[10];           // "" for a release
    char Date[20];                // release date, "YYYY-MM-DD"
    char CompressionVersion[10];  // version of the inflate library
    unsigned char UnzipVersion[4];
    unsigned char InfoVersion[4];
    unsigned char Os2Version[4];
    unsigned char LibraryVersion[4];  // major, minor, revision, 0
} UzpVersionRecord;

// Fills the version record; does nothing when record is null or too short.
void UzpVersion2(UzpVersionRecord* record);

#ifdef __cplusplus
}
#endif
