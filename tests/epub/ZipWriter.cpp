/*
 * Builds ZIP files for EPUB tests by hand. Each item is either stored, which applies only to an
 * item named "mimetype", or raw-deflated, and then gets a local header followed by a
 * central-directory entry. The end record comes last. Deflate can also stream a huge run of zeros
 * without holding it in memory, through repeatZeros. MinimalEpub assembles the smallest one-page
 * book, and extra items either replace defaults of the same name or are appended after them.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <cstdio>

namespace vellumar::epub::test {

namespace {

// Little-endian, as every ZIP field is.
void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Raw deflate of the item's bytes, with their CRC and size.
struct Packed {
    std::string data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// The CRC and size are accumulated piece by piece over the uncompressed input, so they describe
// the original bytes.
Packed Deflate(const ZipItem& item) {
    Packed packed;
    z_stream z{};
    // Level 9 with windowBits -15 produces raw deflate with no zlib header or trailer, which is
    // the form ZIP's method 8 holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // When repeatZeros is nonzero, it is fed as this 1 MiB zero buffer again and again. For
    // example, 3 MiB takes three pieces, and only the last one asks for Z_FINISH.
    const std::string zeros(1 << 20, '\0');
    std::uint64_t left = item.repeatZeros != 0 ? item.repeatZeros : item.data.size();
    const bool repeat = item.repeatZeros != 0;
    std::size_t offset = 0;
    std::vector<unsigned char> out(1 << 16);
    int flush = Z_NO_FLUSH;
    do {
        const std::string& source = repeat ? zeros : item.data;
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, repeat ? zeros.size() : left));
        const auto* input = reinterpret_cast<const Bytef*>(source.data() + (repeat ? 0 : offset));
        packed.crc = static_cast<std::uint32_t>(crc32(packed.crc, input, static_cast<uInt>(piece)));
        z.next_in = const_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(piece);
        left -= piece;
        offset += piece;
        packed.size += piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // The output buffer is drained until deflate leaves room in it, which means it has taken
        // all of the input, or finished the stream when flush is Z_FINISH.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            packed.data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return packed;
}

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items) {
    std::string file;
    std::string directory;
    for (const ZipItem& item : items) {
        // The mimetype stays stored, as EPUB readers expect.
        const bool stored = item.name == "mimetype";
        Packed packed;
        if (stored) {
            packed.data = item.data;
            packed.size = item.data.size();
            packed.crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                      static_cast<uInt>(item.data.size())));
        } else {
            packed = Deflate(item);
        }
        // The offset is recorded before the local header is appended. The central entry uses it to
        // point back at this item.
        const auto offset = static_cast<std::uint32_t>(file.size());
        // These fields, from "version needed" to "extra length", appear in the same order in both
        // the local header and the central entry, so they are built once and reused.
        std::string header;
        Put16(header, 20);              // version needed
        Put16(header, 0x0800);          // UTF-8 names
        Put16(header, stored ? 0 : 8);  // method
        Put16(header, 0);               // time
        Put16(header, 0x21);            // date: 1980-01-01
        Put32(header, packed.crc);
        // Compressed size, then uncompressed size, each in a 32-bit field.
        Put32(header, static_cast<std::uint32_t>(packed.data.size()));
        Put32(header, static_cast<std::uint32_t>(packed.size));
        Put16(header, static_cast<unsigned>(item.name.size()));
        Put16(header, 0);  // extra
        Put32(file, 0x04034b50);
        file += header + item.name + packed.data;

        Put32(directory, 0x02014b50);
        // The low byte 0x1e is specification version 3.0.
        Put16(directory, 0x031e);  // made by Unix
        directory += header;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        // The Unix file mode, a regular file with rw-r--r--, goes in the high 16 bits of the
        // external attributes.
        Put32(directory, 0100644U << 16);
        Put32(directory, offset);
        directory += item.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(file.size());
    file += directory;
    // End-of-central-directory record. It holds two zero disk numbers, the entry count for this
    // disk and in total, the directory's size and offset, and an empty comment.
    Put32(file, 0x06054b50);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, static_cast<unsigned>(items.size()));
    Put16(file, static_cast<unsigned>(items.size()));
    Put32(file, static_cast<std::uint32_t>(directory.size()));
    Put32(file, directoryOffset);
    Put16(file, 0);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    // The file is closed even after a short write. The result is true only if every byte was
    // written and the close succeeded.
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

std::vector<ZipItem> MinimalEpub(const std::string& body, std::vector<ZipItem> extra) {
    std::vector<ZipItem> items = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)"},
        {"OEBPS/content.opf",
         R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">urn:uuid:1</dc:identifier><dc:title>Small</dc:title>
    <dc:creator>A. Writer</dc:creator><dc:language>en</dc:language>
  </metadata>
  <manifest><item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref="p1"/></spine>
</package>)"},
        {"OEBPS/page.xhtml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html "
         "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Page</title></head><body>" +
             body + "</body></html>"},
    };
    // A replacement takes the default's place, so the order is kept and mimetype stays first.
    // Names that do not match a default are appended in the order given.
    for (ZipItem& item : extra) {
        bool replaced = false;
        for (ZipItem& existing : items) {
            if (existing.name == item.name) {
                existing = item;
                replaced = true;
            }
        }
        if (!replaced) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

}  // namespace vellumar::epub::test
