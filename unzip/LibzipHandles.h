#pragma once

#include <memory>

struct zip;
struct zip_file;

namespace vellumar::unzip {

// Owners of libzip's handles: an archive is discarded (it is only ever read)
// and an entry's reader closed on every path out, an exception included.
struct ZipDiscard {
    void operator()(zip* archive) const;
};
struct ZipFileClose {
    void operator()(zip_file* file) const;
};
using ZipHandle = std::unique_ptr<zip, ZipDiscard>;
using ZipFileHandle = std::unique_ptr<zip_file, ZipFileClose>;

}  // namespace vellumar::unzip
