// End to end with the real converter: a book made here goes through the whole
// conversion run, and calibre reads the LIT result back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include <cstring>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "convert/ConversionRun.h"
#include "convert/Deployment.h"
#include "files/FolderReader.h"
#include "files/ProgramFolder.h"
#include "resources/Resource101.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/OneFolderView.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::Shell;
using test::ShellQuote;
using test::TempDir;

// Written into the generated book's chapter and searched for in the text calibre extracts from the
// LIT result, so it proves the content survived the whole round trip.
constexpr const char* kChapterText = "The keeper counted seventeen gulls on the northern rocks.";

// Checks once, on the first event after the converter is unpacked, that the
// converter folder holds what `expected` names.
class CheckingPump final : public IEventPump {
  public:
    explicit CheckingPump(std::vector<std::string> expected) : m_expected(std::move(expected)) {}
    // Keeps trying on every event until one check has happened. It needs exactly one run folder
    // below TEMP; zero means the run has not made it yet. The presence of calibre/ebook-convert
    // marks the point where unpacking has reached the launcher. Only then does it set checked,
    // require the owner-execute bit, and stat each expected name relative to the calibre folder.
    void DoEvents() override {
        if (checked) {
            return;
        }
        // The run unpacks into a private folder of its own below TEMP.
        const std::string temp = std::getenv("TEMP");
        const std::vector<std::string> runs = NamesStartingWith(temp, "vellumar-run-");
        if (runs.size() != 1) {
            return;
        }
        const std::string folder = temp + "/" + runs[0] + "/calibre/";
        struct stat st {};
        // Before the launcher exists nothing is asserted and checked stays false, which
        // ConvertAndReadBack reports as a failure if the run never gets this far.
        if (::stat((folder + "ebook-convert").c_str(), &st) == 0) {
            checked = true;
            EXPECT_TRUE(st.st_mode & S_IXUSR);
            for (const std::string& name : m_expected) {
                EXPECT_EQ(::stat((folder + name).c_str(), &st), 0) << name;
            }
        }
    }
    // Checks before each real wait, so waits inside the run also give the check a chance, and then
    // delegates the waiting itself to PollEventPump.
    void WaitFor(std::chrono::milliseconds timeout, std::span<const int> fds) override {
        DoEvents();
        m_wait.WaitFor(timeout, fds);
    }
    bool checked = false;

  private:
    std::vector<std::string> m_expected;
    PollEventPump m_wait;
};

class ConversionEndToEnd : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir exists when m_temp points TEMP at a new
    // folder inside it; that folder must be empty again after the run. The Python helper writes an
    // EPUB at book with the given title and chapter text. The blanks in the book and output folder
    // names make the run handle paths that contain spaces.
    ConversionEndToEnd() : m_temp("TEMP", dir.MakeDir("temp folder")) {
        book = dir / "in/The Quiet Lighthouse.epub";
        dir.MakeDir("in");
        view.folder = dir.MakeDir("out lit");
        view.rows = {book};
        EXPECT_EQ(
            Shell("python3 " +
                  ShellQuote(VELLUMAR_SOURCE_DIR "/tests/convert/fakes/deploy-make-epub.py") + " " +
                  ShellQuote(book) + " 'The Quiet Lighthouse' " + ShellQuote(kChapterText)),
            0);
    }

    // Runs one conversion with the given archive loader. It then requires exactly one message, a
    // completed pump check, a file starting with the LIT signature, calibre's text containing the
    // chapter, and an empty TEMP folder.
    void ConvertAndReadBack(Deployment::ResourceLoader loader, CheckingPump& pump) {
        test::FakeMessageBox box;
        ConversionRun run(view, box, pump, std::move(loader), ProgramFolder());
        {
            // The converter the archive carries needs nothing from PATH, and
            // must not reach calibre there; calibre only reads the result.
            ScopedEnv noPath("PATH", dir.MakeDir("nothing on the path"));
            // The checks below rely on the run having finished by the time this returns.
            run.PushButton2_Click();
        }

        EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
        EXPECT_TRUE(pump.checked);
        const std::string lit = view.folder + "/The Quiet Lighthouse.lit";
        EXPECT_EQ(ReadFile(lit).substr(0, 8), "ITOLITLS");
        const std::string text = dir / "back.txt";
        // ASSERT rather than EXPECT, because without calibre's text output the next check has
        // nothing to read.
        ASSERT_EQ(
            Shell("ebook-convert " + ShellQuote(lit) + " " + ShellQuote(text) + " >/dev/null 2>&1"),
            0);
        EXPECT_NE(ReadFile(text).find(kChapterText), std::string::npos) << ReadFile(text);
        // Both the run's own folder and anything unpacked into it must be gone once the run ends.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "temp folder"));
    }

    TempDir dir;
    ScopedEnv m_temp;
    std::string book;
    test::OneFolderView view;
};

// Uses the archive built into the program, so no paths beyond the launcher are demanded.
TEST_F(ConversionEndToEnd, ArchiveOfTheProgramConvertsARealBookOnItsOwn) {
    CheckingPump pump({});
    ConvertAndReadBack(&LoadResource101, pump);
}

TEST_F(ConversionEndToEnd, SelfContainedConverterWorksAfterOurExtraction) {
    // Made once per build tree and kept; about 50 MB packed.
    const std::string bundle = VELLUMAR_BINARY_DIR "/converter-bundle/calibre-bundle.zip";
    // flock serialises parallel test processes building the same bundle, and the file test skips
    // the build when a bundle is already there.
    ASSERT_EQ(Shell("mkdir -p " + ShellQuote(VELLUMAR_BINARY_DIR "/converter-bundle") +
                    " && flock " + ShellQuote(bundle + ".lock") + " sh -c " +
                    ShellQuote("[ -f " + ShellQuote(bundle) + " ] || bash " +
                               ShellQuote(VELLUMAR_SOURCE_DIR "/scripts/make-converter-bundle.sh") +
                               " " + ShellQuote(bundle))),
              0);
    const std::string bytes = ReadFile(bundle);
    // More than 10,000,000 bytes shows that a real bundle was built, not an empty or failed one.
    ASSERT_GT(bytes.size(), 10'000'000u);
    // Copied into a vector that lives until the end of the test; the loader lambda hands out a
    // span over it, by reference.
    std::vector<std::byte> archive(bytes.size());
    std::memcpy(archive.data(), bytes.data(), bytes.size());

    // A sample of paths across the bundle's library, launcher script and resources, each checked
    // inside the unpacked calibre folder.
    CheckingPump pump({"lib/calibre/__init__.py", "lib/calibre/plugins", "bin/ebook-convert.py",
                       "resources/fonts/liberation/LiberationSerif-Regular.ttf",
                       "resources/mozilla-ca-certs.pem"});
    ConvertAndReadBack([&]() -> std::span<const std::byte> { return archive; }, pump);
}

}  // namespace
}  // namespace vellumar
