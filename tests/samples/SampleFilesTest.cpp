/*
 * Tests the sample-file handling. The first part is a cipher that scrambles text with a repeating
 * key. The second is SampleFiles: at first start it records the files in the program's Samples
 * folder into a scrambled setting. Later it adds to a file list those recorded files that still
 * exist, then asks whether to open the folder. In-memory settings, a scripted message box, a
 * recording folder opener and a counting pump stand in for the real window.
 */
#include "samples/SampleFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "filelist/MemoryList.h"
#include "settings/SettingKeys.h"
#include "tests/support/CountingPump.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::FakeMessageBox;
using test::TempDir;

using Pump = test::CountingPump;
using Settings = test::MemorySettings;

// Records each folder it is asked to open instead of opening it.
class Opener final : public IFolderOpener {
  public:
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }
    std::vector<std::string> opened;
};

// The 8-bit codes of a scrambled text (each character U+0001..U+00FF).
std::vector<int> Codes(const std::string& text) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            codes.push_back(b);
        } else {
            // A lead byte of a two-byte UTF-8 sequence gives its low five bits and the next byte
            // six more: 0xC3 0xA9 gives (3 << 6) | 0x29 = 233. Longer sequences are not decoded.
            codes.push_back(((b & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
        }
    }
    return codes;
}

TEST(SampleCipher, ShiftsEachCodeByTheKeyAndWraps) {
    Pump pump;
    const struct {
        std::string text, key;
        std::vector<int> codes;
    } cases[] = {
        {"\xC8", "d", {45}},  // 200 + 100 wraps to 45
        {"\x01", "\x01", {2}},
        {"\xFF", "\x01", {1}},
        {"abc", "quillfen", {97 + 113, 98 + 117, 99 + 105}},
        {"aaaaaaaaa", "quillfen", {210, 214, 202, 205, 205, 199, 198, 207, 210}},  // key repeats
    };
    // Codes wrap by subtracting 255, so 255 + 1 gives 1 and 0 never appears. The key repeats after
    // its eight characters, so the ninth 'a' again gets 97 + 113 = 210.
    for (const auto& c : cases) {
        const std::string scrambled = ScrambleText(c.text, c.key, pump);
        EXPECT_EQ(Codes(scrambled), c.codes) << c.text;
        EXPECT_EQ(UnscrambleText(scrambled, c.key, pump), c.text);
    }
    EXPECT_EQ(ScrambleText("", "quillfen", pump), "");
}

TEST(SampleCipher, EveryPathSurvivesTheRoundTrip) {
    Pump pump;
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte += char(b);
    }
    for (const std::string& text :
         {std::string("/opt/Prögram Földer/Samples/Café – 日本.epub|/x/b.epub"), everyByte}) {
        pump.turns = 0;
        const std::string scrambled = ScrambleText(text, kSampleCipherKey, pump);
        // Scrambling works per byte: each multibyte character in the path gives one code for each
        // of its bytes, which is why the counts compare with text.size().
        EXPECT_EQ(pump.turns, int(text.size()));  // events run once per character
        const std::vector<int> codes = Codes(scrambled);
        ASSERT_EQ(codes.size(), text.size());
        for (int code : codes) {
            EXPECT_TRUE(code >= 1 && code <= 255) << code;
        }
        EXPECT_EQ(UnscrambleText(scrambled, kSampleCipherKey, pump), text);
    }
    // Characters without an 8-bit code read as "?".
    EXPECT_EQ(UnscrambleText("\u20AC", "\x01", pump), ">");
}

class SampleFilesTest : public ::testing::Test {
  protected:
    // Decodes the snapshot setting as the code under test stored it.
    std::string Plain() {
        return UnscrambleText(settings.values[std::string(settings::Name(settings::Key::Snapshot))],
                              kSampleCipherKey, pump);
    }

    // The program folder's name holds a space and a non-ASCII letter so that both are exercised in
    // every path.
    TempDir program{"vellumar Prögram"};
    std::string samples = program / "Samples";
    Settings settings;
    FakeMessageBox box;
    Opener opener;
    Pump pump;
    MemoryList list;
    SampleFiles files{program.Path(), settings, box, opener, pump};
};

TEST_F(SampleFilesTest, RecordsTheFolderAtFirstStartAndLoadsThoseFiles) {
    const std::string a = program.WriteFile("Samples/a.epub");
    const std::string b = program.WriteFile("Samples/Garden Notes.epub");
    const std::string hidden = program.WriteFile("Samples/.notes.txt");
    program.MakeDir("Samples/folder");
    EXPECT_TRUE(files.RecordMissing());

    files.RecordSampleList();
    EXPECT_FALSE(files.RecordMissing());
    // The record holds full paths joined by "|" and lists the hidden file but not the subfolder.
    // a.epub comes before Garden Notes.epub, so the order is not plain byte order.
    EXPECT_EQ(Plain(), hidden + "|" + a + "|" + b);

    program.WriteFile("Samples/later.lit");  // not a sample: it came afterwards
    list.Add(a);
    files.LoadSampleFiles(list);
    // a, already in the list, is not added twice. The other recorded files follow it, and
    // later.lit is left out because it was not recorded.
    EXPECT_EQ(list.Rows(), (std::vector<std::string>{a, hidden, b}));
    ASSERT_EQ(box.Shown().size(), 1u);
    const MessageRequest& question = box.Shown()[0];
    EXPECT_EQ(question.text,
              "Would you like this software to open the folder where these sample files are "
              "stored (so that you can view them before working with them)?");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::None);
    EXPECT_EQ(question.title, "");
    // With no queued answer the fake box answers No to a Yes/No question.
    EXPECT_TRUE(opener.opened.empty());  // answered No

    // Again: everything is listed already, a deleted file is skipped; Yes opens
    // the folder.
    ASSERT_EQ(::unlink(b.c_str()), 0);
    list = MemoryList({a});
    box.QueueAnswer(MessageResult::Yes);
    files.LoadSampleFiles(list);
    // Garden Notes.epub is still recorded but no longer exists, so it is skipped.
    EXPECT_EQ(list.Rows(), (std::vector<std::string>{a, hidden}));
    EXPECT_EQ(box.Shown().size(), 2u);
    // The opener receives the folder with a trailing slash.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{samples + "/"}));
}

TEST_F(SampleFilesTest, NoRecordAddsNothingButStillAsks) {
    program.WriteFile("Samples/a.epub");
    // Loading without a record adds nothing but still shows the question, as does loading after
    // the recorded setting is erased.
    files.LoadSampleFiles(list);  // never recorded
    files.RecordSampleList();
    settings.values.erase(std::string(settings::Name(settings::Key::Snapshot)));
    files.LoadSampleFiles(list);
    EXPECT_TRUE(list.Rows().empty());
    EXPECT_EQ(box.Shown().size(), 2u);
}

TEST_F(SampleFilesTest, AnEmptyOrMissingFolderRecordsNothingAndIsAskedAgain) {
    files.RecordSampleList();
    // A missing folder records an empty value, yet RecordMissing still reports true, as it also
    // does after an empty folder is recorded.
    EXPECT_EQ(settings.values.at(std::string(settings::Name(settings::Key::Snapshot))), "");
    EXPECT_TRUE(files.RecordMissing());
    program.MakeDir("Samples");
    files.RecordSampleList();
    EXPECT_TRUE(files.RecordMissing());
    files.LoadSampleFiles(list);
    EXPECT_TRUE(list.Rows().empty());
}

}  // namespace
}  // namespace vellumar
