// Fuzz target: opens arbitrary bytes as a LIT file, then lists it, decodes
// every section and entry and unseals the book key, as vellumar-lit would.
#include <cstddef>
#include <cstdint>

#include "lit/LitReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellumar::lit;
    auto opened = LitReader::FromBytes(Bytes(data, data + size));
    if (!opened) {
        return 0;
    }
    LitReader* reader = &*opened;
    (void)reader->BookKey();
    for (std::uint32_t i = 0; i < reader->SectionNames().size(); ++i) {
        (void)reader->Section(i);
    }
    for (const DirectoryEntry& entry : reader->Entries()) {
        (void)reader->ReadEntry(entry);
    }
    return 0;
}
