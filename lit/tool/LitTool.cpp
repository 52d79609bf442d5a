// vellumar-lit: looks inside a LIT file.
//   vellumar-lit list BOOK.lit         sections and directory entries
//   vellumar-lit dump BOOK.lit ENTRY   one entry, decoded; pages and /meta as markup
// Exit codes: 0 done, 1 the file cannot be read (one message on stderr), 2 usage.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "book/ManifestIds.h"
#include "lit/LitReader.h"
#include "lit/Manifest.h"
#include "lit/markup/TokenDecoder.h"

namespace {

using namespace vellumar::lit;
using vellumar::Result;

// Printed on stderr, with exit code 2, whenever the command word or the argument count does not
// match one of these two forms.
constexpr const char* kUsage =
    "usage: vellumar-lit list BOOK.lit\n"
    "       vellumar-lit dump BOOK.lit ENTRY\n";

// Returns 1 so that callers can pass it straight back as the exit code.
int Fail(const std::string& path, const std::string& message) {
    std::cerr << "vellumar-lit: " << path << ": " << message << '\n';
    return 1;
}

// Lines already printed stay on stdout when a section's size cannot be read; the listing stops
// there with exit code 1.
int List(LitReader& reader, const std::string& path) {
    std::cout << "sections:\n";
    for (std::uint32_t i = 0; i < reader.SectionNames().size(); ++i) {
        auto size = reader.SectionSize(i);
        if (!size) {
            return Fail(path, size.Error().reason);
        }
        std::cout << "  " << i << ' ' << reader.SectionNames()[i] << ' ' << size.Value() << '\n';
    }
    std::cout << "entries:\n";
    for (const DirectoryEntry& entry : reader.Entries()) {
        std::cout << "  " << entry.section << ' ' << entry.offset << ' ' << entry.size << ' '
                  << entry.name << '\n';
    }
    return 0;
}

// Ids and hrefs from /manifest, so that links in pages read as hrefs.
Result<vellumar::book::ManifestIds> IdsOf(LitReader& reader, std::string& pageHref,
                                          std::string_view pageId) {
    // Every item of all four groups is added, and pageHref takes the href of the last item whose
    // id equals pageId, staying empty when none does.
    auto raw = reader.Read("/manifest");
    if (!raw) {
        return raw.Error();
    }
    auto parsed = ParseManifest(raw.Value());
    if (!parsed) {
        return parsed.Error();
    }
    vellumar::book::ManifestIds ids;
    const ManifestGroups& g = parsed.Value().groups;
    for (const auto* group : {&g.linear, &g.nonlinear, &g.stylesheets, &g.images}) {
        for (const ManifestItem& item : *group) {
            ids.add(item.href, item.id);
            if (item.id == pageId) {
                pageHref = item.href;
            }
        }
    }
    return ids;
}

int Dump(LitReader& reader, const std::string& path, const std::string& name) {
    auto bytes = reader.Read(name);
    if (!bytes) {
        return Fail(path, bytes.Error().reason);
    }
    const Bytes& raw = bytes.Value();
    // A page is an entry named /data/ID/content.
    const bool page = name.starts_with("/data/") && name.ends_with("/content");
    // Any entry that is neither a page nor /meta is copied out byte for byte, undecoded.
    if (!page && name != "/meta") {
        std::fwrite(raw.data(), 1, raw.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : Fail(path, "cannot write to standard output");
    }
    std::string pageHref;
    // The id lies between the 6-byte "/data/" and the 8-byte "/content"; for "/data/ch1/content"
    // (17 bytes), the substring starts at 6 and is 17 - 6 - 8 = 3 bytes long, giving "ch1".
    const std::string_view pageId =
        page ? std::string_view(name).substr(6, name.size() - 6 - 8) : std::string_view();
    // The manifest is read for /meta too, so a manifest that cannot be read or parsed fails either
    // dump.
    auto ids = IdsOf(reader, pageHref, pageId);
    if (!ids) {
        return Fail(path, ids.Error().reason);
    }
    auto markup = page ? DecodePage(raw, ids.Value(), pageHref) : DecodeMetadata(raw, ids.Value());
    if (!markup) {
        // The entry name is put before the decoder's reason so the message says which entry
        // failed.
        return Fail(path, name + " " + markup.Error().reason);
    }
    std::cout << markup.Value();
    return std::cout.flush() ? 0 : Fail(path, "cannot write to standard output");
}

int Run(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    // Exactly one form is accepted: "list" with one more argument, or "dump" with two more.
    if (!((command == "list" && argc == 3) || (command == "dump" && argc == 4))) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string path = argv[2];
    auto opened = LitReader::Open(path);
    if (!opened) {
        return Fail(path, opened.Error().reason);
    }
    LitReader& reader = opened.Value();
    return command == "list" ? List(reader, path) : Dump(reader, path, argv[3]);
}

}  // namespace

int main(int argc, char** argv) {
    // Out of memory on a huge entry, say: a message rather than an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // Unlike Fail, this message carries no file path; the exit code is the same 1.
        std::cerr << "vellumar-lit: " << e.what() << '\n';
        return 1;
    }
}
