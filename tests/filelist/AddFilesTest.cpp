/*
 * Drives AddFiles through its three ways of adding rows: scanning a folder for an extension,
 * picking files in an open dialog, and dropping files and folders. Each test scripts dialog
 * answers and settings in the fixture, runs one entry point, then checks the list rows, the
 * prompts asked, the saved settings, the pointer changes and any message boxes. The adder holds
 * the fixture's list, settings, box, dialogs, pointer and pump, which are declared before it and
 * so are constructed first.
 */
#include "filelist/AddFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "filelist/MemoryList.h"
#include "tests/support/CountingPump.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/RecordingPointer.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::TempDir;
using Rows = std::vector<std::string>;

class AddFilesTest : public ::testing::Test {
  protected:
    // Rows relative to the temporary folder.
    Rows RelativeRows() const {
        Rows out;
        for (const std::string& row : list.Rows()) {
            out.push_back(row.starts_with(dir.Path()) ? row.substr(dir.Path().size()) : row);
        }
        return out;
    }

    TempDir dir;
    MemoryList list;
    test::MemorySettings settings;
    test::FakeMessageBox box;
    test::ScriptedDialogs dialogs;
    test::RecordingPointer pointer;
    test::CountingPump pump;
    AddFiles adder{list, settings, box, dialogs, pointer, pump};
};

TEST_F(AddFilesTest, ScanAddsMatchingFilesLevelByLevel) {
    // Mixes letter case, a tilde name, another extension and two nesting levels.
    for (const char* name : {"a.epub", "b.EPUB", "~c.epub", "d.txt", "sub/e.epub",
                             "sub/deeper/f.epub", "sub2/g.epub"}) {
        dir.WriteFile(name);
    }
    dialogs.answers.push_back("epub");
    dialogs.folders.push_back(dir.Path());

    adder.ScanFolder();

    // The chosen folder's files come first, sorted by name, then the files of each first-level
    // folder (sub, then sub2), then the second level; ~c.epub and d.txt are left out.
    EXPECT_EQ(RelativeRows(),
              (Rows{"/a.epub", "/b.EPUB", "/sub/e.epub", "/sub2/g.epub", "/sub/deeper/f.epub"}));
    ASSERT_EQ(dialogs.inputs.size(), 1u);
    EXPECT_EQ(dialogs.inputs[0].text,
              "Enter file extension to load:\n\n"
              "(* for all files, txt for all txt files, doc for all doc files, etc.)");
    EXPECT_EQ(dialogs.inputs[0].title, "");  // the application title
    EXPECT_EQ(dialogs.inputs[0].preset, "epub");
    ASSERT_EQ(dialogs.browses.size(), 1u);
    EXPECT_EQ(dialogs.browses[0].title, "Please select folder:");
    EXPECT_EQ(dialogs.browses[0].text, "");
    EXPECT_EQ(settings.values["Extension"], "epub");
    EXPECT_EQ(settings.values["LastFolder"], dir.Path());
    // The pointer is changed for the duration of the scan and set back once it ends.
    EXPECT_EQ(pointer.history, (std::vector<int>{11, 0}));
    EXPECT_TRUE(box.Shown().empty());

    // Scanning again appends the same files again.
    dialogs.answers.push_back("epub");
    // The second run starts the picker at the folder saved by the first run and walks sub again,
    // appending its two files after the five already listed; duplicates are not filtered.
    dialogs.folders.push_back(dir.Path() + "/sub/");
    adder.ScanFolder();
    EXPECT_EQ(dialogs.browses[1].text, dir.Path());
    EXPECT_EQ(list.Rows().size(), 7u);
    EXPECT_EQ(list.Rows()[5], dir / "sub/e.epub");
}

TEST_F(AddFilesTest, StarTakesEveryFileButWritableHiddenOnesAndTildeNames) {
    dir.WriteFile("plain.txt");
    dir.WriteFile("noext");
    dir.WriteFile("~lock.doc");
    // Hidden files are dropped only when writable: the read-only .keep stays, and the hidden
    // folder is still entered.
    const std::string writableHidden = dir.WriteFile(".cache");
    const std::string readOnlyHidden = dir.WriteFile(".keep");
    ASSERT_EQ(::chmod(readOnlyHidden.c_str(), 0444), 0);
    dir.WriteFile(".config/settings.ini");
    settings.values["Extension"] = "txt";
    dialogs.answers.push_back("*");
    dialogs.folders.push_back(dir.Path());

    adder.ScanFolder();

    // The saved extension becomes the prompt's preset, and the new answer replaces it in the
    // settings.
    EXPECT_EQ(dialogs.inputs[0].preset, "txt");
    EXPECT_EQ(settings.values["Extension"], "*");
    // With "*" even a name with no dot is taken; top-level names come sorted first, then the
    // hidden folder's file.
    EXPECT_EQ(RelativeRows(), (Rows{"/.keep", "/noext", "/plain.txt", "/.config/settings.ini"}));
}

TEST_F(AddFilesTest, ScanStopsQuietlyAtEachCancel) {
    dir.WriteFile("a.epub");
    settings.values["LastFolder"] = "/before";

    // Cancelled extension box, then an empty answer: nothing saved, no picker.
    adder.ScanFolder();
    // An empty answer stops the scan the same way and saves nothing.
    dialogs.answers.push_back("");
    adder.ScanFolder();
    EXPECT_TRUE(dialogs.browses.empty());
    EXPECT_EQ(settings.values.count("Extension"), 0u);

    // Cancelled picker: the new extension stays saved, nothing else changes.
    dialogs.answers.push_back("txt");
    // The folder queue is empty, so the picker cancels after the extension has already been saved;
    // the picker opened at the saved LastFolder.
    adder.ScanFolder();
    EXPECT_EQ(settings.values["Extension"], "txt");
    EXPECT_EQ(settings.values["LastFolder"], "/before");
    EXPECT_EQ(dialogs.browses.at(0).text, "/before");

    EXPECT_TRUE(list.Rows().empty());
    // No scan ran, so the pointer was never changed.
    EXPECT_TRUE(pointer.history.empty());
    EXPECT_TRUE(box.Shown().empty());
}

TEST_F(AddFilesTest, ScanReportsAFailingStepAndGoesOn) {
    dir.WriteFile("a.epub");
    // Both saves raise, each failure gets its own box, and the scan still adds the file.
    settings.failWrites = true;
    dialogs.answers.push_back("epub");
    dialogs.folders.push_back(dir.Path());

    adder.ScanFolder();

    EXPECT_EQ(list.Rows(), (Rows{dir / "a.epub"}));
    ASSERT_EQ(box.Shown().size(), 2u);
    // Each report starts with the error text, then the handler's location and the step that
    // failed, so the two saves can be told apart.
    const std::string location = Form1Location("PushButton4_Click");
    EXPECT_TRUE(
        box.Shown()[0].text.starts_with("Permission denied\r\n" + location + "at line 104"));
    EXPECT_TRUE(
        box.Shown()[1].text.starts_with("Permission denied\r\n" + location + "at line 110"));
    // The pointer is back at the default even though steps failed.
    EXPECT_EQ(pointer.current, IWindowPointer::kDefault);
}

TEST_F(AddFilesTest, DialogAddsTheChosenFiles) {
    // With no scripted file list the open dialog returns empty, which adds nothing.
    adder.AddByDialog();  // cancelled
    EXPECT_TRUE(list.Rows().empty());
    ASSERT_EQ(dialogs.opens.size(), 1u);
    EXPECT_EQ(dialogs.opens[0].title, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(dialogs.opens[0].text, "EPUB (*.epub)");

    // One file comes as it is; several pass through the separator collapsing.
    dialogs.files.push_back({"/books//one.epub"});
    dialogs.files.push_back({"/books//two.epub", "/books/three.epub", "/books/three.epub"});
    dialogs.files.push_back({"/books/one.epub"});
    adder.AddByDialog();
    adder.AddByDialog();
    adder.AddByDialog();
    EXPECT_EQ(list.Rows(), (Rows{"/books//one.epub", "/books/two.epub", "/books/three.epub",
                                 "/books/three.epub", "/books/one.epub"}));
    EXPECT_TRUE(box.Shown().empty());
}

TEST_F(AddFilesTest, DropAddsFilesAndFolderContentsInDropOrder) {
    const std::string note = dir.WriteFile("loose/note.txt");
    dir.WriteFile("first/b.epub");
    dir.WriteFile("first/A.lit");
    dir.WriteFile("first/~tmp.epub");
    dir.WriteFile("first/.writable");
    const std::string kept = dir.WriteFile("first/.readonly");
    ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
    dir.WriteFile("first/inner/c.doc");
    dir.WriteFile("second/d.epub");
    dir.MakeDir("empty");
    ASSERT_EQ(::symlink("..", (dir / "first/inner/loop").c_str()), 0);

    // Items are handled in the order given. A folder adds all its files sorted by name (any
    // extension, but not tilde names or writable hidden files), then its subfolders' files, and
    // the `loop` link back to `first` is not walked again. A plain file is added as it is; a
    // missing path and an empty folder add nothing; a trailing separator is accepted.
    adder.AddDropped({dir / "first", note, dir / "missing.epub", dir / "empty", dir / "second/"});

    EXPECT_EQ(RelativeRows(), (Rows{"/first/.readonly", "/first/A.lit", "/first/b.epub",
                                    "/first/inner/c.doc", "/loose/note.txt", "/second/d.epub"}));
    EXPECT_TRUE(box.Shown().empty());
}

TEST_F(AddFilesTest, DropOfAnUnreadableFolderAddsNothing) {
    dir.WriteFile("locked/a.epub");
    dir.WriteFile("open/b.epub");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    // Permission bits are not enforced for a privileged user, so the tree is handed to an
    // unprivileged one and the drop runs as that user; the lambda returns 0 only when every check
    // holds, and that value comes back as rc.
    test::GiveToUnprivileged(dir.Path());
    const int rc = test::RunUnprivileged([&] {
        adder.AddDropped({dir / "locked", dir / "locked/a.epub", dir / "open"});
        // Neither the locked folder nor the file inside it adds a row, and nothing is reported.
        return list.Rows() == Rows{dir / "open/b.epub"} && box.Shown().empty() ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vellumar
