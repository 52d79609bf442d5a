#include "LitFiles.h"

#include <gtest/gtest.h>

#include "lit/Header.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit::test {

Bytes WriteFixed(const Book& book, unsigned threads) {
    WriteOptions options;
    options.threads = threads;
    options.timestamp = kFixedTime;
    options.bookGuid = kFixedGuid;
    auto written = WriteLit(book, options);
    if (auto* error = std::get_if<LitError>(&written)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Bytes>(written);
}

LitReader OpenBytes(Bytes file) {
    auto opened = LitReader::FromBytes(std::move(file));
    if (auto* error = std::get_if<LitError>(&opened)) {
        ADD_FAILURE() << error->message;
        std::abort();
    }
    return std::move(std::get<LitReader>(opened));
}

Bytes ReadOk(LitReader& reader, std::string_view name) {
    auto bytes = reader.Read(name);
    if (auto* error = std::get_if<LitError>(&bytes)) {
        ADD_FAILURE() << name << ": " << error->message;
        return {};
    }
    return std::get<Bytes>(bytes);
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
    if (std::holds_alternative<LitError>(section0) || std::holds_alternative<LitError>(directory)) {
        ADD_FAILURE() << "cannot rebuild the directory";
        return {};
    }
    const auto& chunks = std::get<DirectoryChunks>(directory);
    std::uint64_t count = 0;
    for (auto c : chunks.leafCounts) {
        count += c;
    }
    HeaderFields fields;
    fields.timestamp = reader.Timestamp();
    return AssembleFile(chunks, count, std::get<Bytes>(section0), fields);
}

}  // namespace vellumar::lit::test
