/*
 * Checks the EPUB samples kept in the source tree: each must match its copy beside the built
 * program and the output of the sample-making script, and each must pass epubcheck with no fatals,
 * errors or warnings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Shell;
using test::ShellQuote;

constexpr const char* kEpubCheckJar = "/usr/share/java/epubcheck.jar";

// Collects every .epub directly inside samples/books; directory_iterator gives no set order, and
// subfolders are not entered.
std::vector<fs::path> SourceBooks() {
    std::vector<fs::path> books;
    for (const auto& entry :
         fs::directory_iterator(fs::path(VELLUMAR_SOURCE_DIR) / "samples/books")) {
        if (entry.path().extension() == ".epub") {
            books.push_back(entry.path());
        }
    }
    return books;
}

TEST(SampleBooks, StandBesideTheProgramAndMatchTheirScript) {
    const std::vector<fs::path> books = SourceBooks();
    ASSERT_GE(books.size(), 3u);
    bool blankInName = false;
    // The script writes into a fresh temporary folder so its output can be compared byte for byte
    // with the kept books.
    test::TempDir fresh;
    ASSERT_EQ(Shell("python3 " + ShellQuote(VELLUMAR_SOURCE_DIR "/scripts/make-samples.py") + " " +
                    ShellQuote(fresh.Path()) + " >/dev/null"),
              0);
    for (const fs::path& book : books) {
        const std::string name = book.filename().string();
        blankInName = blankInName || name.find(' ') != std::string::npos;
        const std::string bytes = ReadFile(book.string());
        // A ZIP local header is 30 bytes, so bytes 30..57 are the first entry's name "mimetype"
        // followed by its stored, uncompressed content, as EPUB requires of its first entry.
        EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip") << name;
        EXPECT_EQ(ReadFile(std::string(VELLUMAR_PROGRAM_DIR) + "/Samples/" + name), bytes) << name;
        EXPECT_EQ(ReadFile(fresh / name), bytes) << name << " is not what the script makes";
    }
    // At least one sample name must contain a space, so that paths with blanks get exercised.
    EXPECT_TRUE(blankInName);
}

TEST(SampleBooks, PassEpubCheck) {
    ASSERT_TRUE(fs::exists(kEpubCheckJar)) << "epubcheck is not installed (scripts/deps.sh)";
    for (const fs::path& book : SourceBooks()) {
        const test::TempDir out;
        const std::string report = out / "report.txt";
        // Output goes to a file so that a failing book's full report can be printed along with the
        // failure.
        const int rc = Shell(std::string("java -jar ") + kEpubCheckJar + " " +
                             ShellQuote(book.string()) + " >" + ShellQuote(report) + " 2>&1");
        EXPECT_EQ(rc, 0) << book << "\n" << ReadFile(report);
        EXPECT_NE(ReadFile(report).find("0 fatals / 0 errors / 0 warnings"), std::string::npos)
            << ReadFile(report);
    }
}

}  // namespace
}  // namespace vellumar
