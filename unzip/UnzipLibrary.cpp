/*
 * Holds the C entry points. Wiz_SingleEntryUnzip rejects missing records, copies the include and
 * exclude lists into strings, runs one UnzipRun and turns any exception escaping it into a result
 * code. UzpVersion2 fills the caller's version record.
 */
#include "unzip/UnzipLibrary.h"

#include "unzip/UnzipRun.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The names of a list up to its count, its first "" or its first null slot.
std::vector<std::string> NameList(std::int32_t count, char** list) {
    std::vector<std::string> names;
    // A null list yields no names, and so does a zero or negative count, since the loop never
    // starts.
    for (std::int32_t i = 0; list != nullptr && i < count; ++i) {
        if (list[i] == nullptr || list[i][0] == '\0') {
            break;
        }
        names.emplace_back(list[i]);
    }
    return names;
}

void CopyText(char* field, std::size_t size, const char* text) {
    // Zeroing the whole field first leaves no stale bytes after the text; snprintf cuts a long
    // text to size - 1 bytes and terminates it.
    std::memset(field, 0, size);
    std::snprintf(field, size, "%s", text);
}

}  // namespace

extern "C" int32_t Wiz_SingleEntryUnzip(int32_t includeCount, char** includeList,
                                        int32_t excludeCount, char** excludeList,
                                        UzpRunOptions* options, UzpCallbacks* callbacks) {
    if (options == nullptr || callbacks == nullptr || options->ArchivePath == nullptr) {
        return UZP_BAD_CALL;
    }
    // No exception may cross into the C caller: running out of memory becomes UZP_NO_MEMORY, and
    // anything else becomes UZP_ENTRY_ERROR.
    try {
        vellumar::unzip::UnzipRun run(*options, *callbacks, NameList(includeCount, includeList),
                                      NameList(excludeCount, excludeList));
        return run.Execute();
    } catch (const std::bad_alloc&) {
        return UZP_NO_MEMORY;
    } catch (...) {
        return UZP_ENTRY_ERROR;
    }
}

extern "C" void UzpVersion2(UzpVersionRecord* record) {
    if (record == nullptr || record->Length < sizeof(UzpVersionRecord)) {
        return;
    }
    record->Flags = 0;
    CopyText(record->BetaLevel, sizeof record->BetaLevel, "");
    CopyText(record->Date, sizeof record->Date, "2024-05-01");
    CopyText(record->CompressionVersion, sizeof record->CompressionVersion, zlibVersion());
    const unsigned char version[4] = {1, 0, 0, 0};
    std::memcpy(record->UnzipVersion, version, 4);
    std::memcpy(record->InfoVersion, version, 4);
    std::memset(record->Os2Version, 0, 4);
    std::memcpy(record->LibraryVersion, version, 4);
}
