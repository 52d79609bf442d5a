/*
 * Deleters for libzip's handles: an archive is discarded without saving anything, and an entry
 * reader is closed.
 */
#include "unzip/LibzipHandles.h"

#include <zip.h>

namespace vellumar::unzip {

void ZipDiscard::operator()(zip* archive) const {
    zip_discard(archive);
}

void ZipFileClose::operator()(zip_file* file) const {
    zip_fclose(file);
}

}  // namespace vellumar::unzip
