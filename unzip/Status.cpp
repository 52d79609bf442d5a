/*
 * Maps a failed write's errno to a Status: a full disk or quota gives UZP_DISK_FULL, anything else
 * gives UZP_ENTRY_ERROR.
 */
#include "unzip/Status.h"

#include <cerrno>
#include <cstring>

#include "unzip/UnzipLibrary.h"

namespace vellumar::unzip {

Status WriteFailure(int error) {
    return {error == ENOSPC || error == EDQUOT ? UZP_DISK_FULL : UZP_ENTRY_ERROR,
            std::string("write failed: ") + std::strerror(error)};
}

}  // namespace vellumar::unzip
