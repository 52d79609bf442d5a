/*
 * Test helpers around the LIT writer and reader. WriteFixed makes reproducible files, and
 * OpenBytes and ReadOk turn reader errors into test failures. RunTool runs the vellumar-lit
 * program with its output captured. WithDirectory rebuilds a file's frame around new directory
 * entries and reuses its section 0 bytes unchanged.
 */
#include "LitFiles.h"

#include <gtest/gtest.h>

#include "lit/Header.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit::test {

Bytes WriteFixed(const book::Book& book, unsigned threads) {
    WriteOptions options;
    options.threads = threads;
    options.timestamp = kFixedTime;
    options.bookGuid = kFixedGuid;
    auto written = WriteLit(book, options);
    // A write error fails the test and returns no bytes rather than stopping it.
    if (!written) {
        ADD_FAILURE() << written.Error().reason;
        return {};
    }
    return written.Value();
}

LitReader OpenBytes(Bytes file) {
    auto opened = LitReader::FromBytes(std::move(file));
    if (!opened) {
        ADD_FAILURE() << opened.Error().reason;
        std::abort();
    }
    return std::move(opened.Value());
}

Bytes ReadOk(LitReader& reader, std::string_view name) {
    auto bytes = reader.Read(name);
    if (!bytes) {
        ADD_FAILURE() << name << ": " << bytes.Error().reason;
        return {};
    }
    return bytes.Value();
}

int RunTool(const std::string& arguments, std::string& out, std::string& err) {
    TempDir dir("lit-tool");
    const std::string command = std::string(VELLUMAR_PROGRAM_DIR) + "/vellumar-lit " + arguments +
                                " >" + ShellQuote(dir / "out") + " 2>" + ShellQuote(dir / "err");
    const int status = Shell(command);
    out = ReadFile(dir / "out");
    err = ReadFile(dir / "err");
    return status;
}

Bytes WithDirectory(const Bytes& file, std::vector<DirectoryEntry> entries) {
    LitReader reader = OpenBytes(file);
    auto section0 = reader.Section(0);
    auto directory = BuildDirectory(std::move(entries));
    if (!section0.Ok() || !directory.Ok()) {
        ADD_FAILURE() << "cannot rebuild the directory";
        return {};
    }
    const auto& chunks = directory.Value();
    // The frame takes the total entry count, summed over the leaves, and section 0's size. Of the
    // header fields, only the original timestamp is carried over.
    std::uint64_t count = 0;
    for (auto c : chunks.leafCounts) {
        count += c;
    }
    HeaderFields fields;
    fields.timestamp = reader.Timestamp();
    Bytes rebuilt = AssembleFrame(chunks, count, section0.Value().size(), fields);
    // Section 0's bytes follow the rebuilt frame.
    PutBytes(rebuilt, section0.Value());
    return rebuilt;
}

}  // namespace vellumar::lit::test
