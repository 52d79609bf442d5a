#pragma once
// Helpers shared by the container tests: writing test books with a fixed
// clock and guid, reading entries, running vellumar-lit.

#include <string>
#include <vector>

#include "book/Book.h"
#include "lit/LitReader.h"
#include "lit/LitWriter.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit::test {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

inline constexpr const char* kFixedGuid = "{6F1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8}";
inline constexpr std::uint32_t kFixedTime = 1700000000;

Bytes WriteFixed(const book::Book& book, unsigned threads = 2);
LitReader OpenBytes(Bytes file);  // fails the test (and returns a reader of nothing) on error
Bytes ReadOk(LitReader& reader, std::string_view name);

// Runs vellumar-lit with `arguments` (already quoted); stdout and stderr
// are captured into the strings.
int RunTool(const std::string& arguments, std::string& out, std::string& err);

// The file rebuilt from its own section 0 with a changed directory: lets a
// test damage one entry while everything else stays valid.
Bytes WithDirectory(const Bytes& file, std::vector<DirectoryEntry> entries);

}  // namespace vellumar::lit::test
