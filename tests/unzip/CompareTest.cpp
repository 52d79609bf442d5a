// Archives made by zip unpack to exactly the tree Info-ZIP unzip makes of them.
#include "tests/unzip/UnzipFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace vellumar {
namespace {

using test::Python;
using test::ShellQuote;
using test::TempDir;

// What a tree holds, path by path: type, mode, time and content.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keys are the relative paths from TreeOf, so both trees must be listed the same way for the
    // maps to line up.
    std::map<std::string, std::string> snapshot;
    for (const std::string& relative : test::TreeOf(root)) {
        const std::string path = root + "/" + relative;
        struct stat st {};
        // lstat does not follow links, so a link is recorded as itself rather than as its target.
        if (::lstat(path.c_str(), &st) != 0) {
            snapshot[relative] = "unreadable";
            continue;
        }
        // The mode holds both file type and permission bits, so a folder extracted as a file, or a
        // lost 0755, changes the state string.
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtime);
        if (S_ISREG(st.st_mode)) {
            state += " " + test::ReadFile(path);
        }
        snapshot[relative] = state;
    }
    return snapshot;
}

void ExpectSameTreeAsUnzip(const TempDir& dir, const std::string& archive) {
    // Info-ZIP's unzip writes the reference tree into "theirs", and test::Extract writes into
    // "ours" from the same archive.
    ASSERT_EQ(
        test::Shell("unzip -q " + ShellQuote(dir / archive) + " -d " + ShellQuote(dir / "theirs")),
        0);
    EXPECT_EQ(test::Extract(dir / archive, dir / "ours"), UZP_OK);
    const auto theirs = Snapshot(dir / "theirs");
    const auto ours = Snapshot(dir / "ours");
    // Guards against two empty or near-empty trees comparing equal.
    EXPECT_GT(theirs.size(), 3U);
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto& [path, state] : theirs) {
        const auto it = ours.find(path);
        if (it == ours.end()) {
            ADD_FAILURE() << "missing: " << path;
        } else if (it->second != state) {
            // Only the first 40 characters are printed, because the state string can hold a whole
            // file's content.
            ADD_FAILURE() << path << " differs: " << it->second.substr(0, 40) << " vs "
                          << state.substr(0, 40);
        }
    }
}

TEST(CompareTest, SameTreeAsInfoZipUnzip) {
    TempDir dir;
    // The tree covers distinct modes, UTF-8 and raw-byte names, a hidden file, an empty file and
    // an empty folder. Times are set bottom-up and an hour apart, so each path gets its own mtime.
    Python(dir, R"(
import random
random.seed(3)
os.umask(0o022)
def put(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, mode)
put(b'src/readme.txt', b'Read me.\n' * 50)
put(b'src/data/blob.bin', bytes(random.getrandbits(8) for _ in range(40000)))
put(b'src/data/deep/er/text.txt', b'deep text\n' * 300)
put(b'src/bin/run.sh', b'#!/bin/sh\necho hello\n', 0o755)
put('src/names/ünïcode €.txt'.encode(), b'utf-8 name')
put(b'src/names/\x81\x84 cp437.txt', b'raw bytes name')
put(b'src/.hidden', b'hidden')
put(b'src/empty.txt', b'')
os.makedirs(b'src/empty/folder')
when = 1600000000
for root, dirs, files in os.walk(b'src', topdown=False):
    for name in files + dirs:
        os.utime(os.path.join(root, name), (when, when))
        when += 3600
)");
    // `-n .bin` makes zip store blob.bin uncompressed, so the archive mixes stored and deflated
    // entries.
    ASSERT_EQ(test::Shell("cd " + ShellQuote(dir / "src") +
                          " && zip -q -r -n .bin ../tree.zip . && cd .. && rm -rf src"),
              0);
    ExpectSameTreeAsUnzip(dir, "tree.zip");
}

TEST(CompareTest, Zip64ArchiveWithMoreThan65535Entries) {
    TempDir dir;
    // 66000 entries in 132 folders of 500 pass the 65535-entry limit of the plain end record, so
    // zip has to write Zip64 records.
    Python(dir, R"(
for i in range(66000):
    folder = 'src/f%03d' % (i // 500)
    if i % 500 == 0:
        os.makedirs(folder)
    with open('%s/n%05d.txt' % (folder, i), 'w') as f:
        f.write('entry %d\n' % i)
)");
    ASSERT_EQ(test::Shell("cd " + ShellQuote(dir / "src") +
                          " && zip -q -r ../many.zip . && cd .. && rm -rf src"),
              0);
    ExpectSameTreeAsUnzip(dir, "many.zip");
}

}  // namespace
}  // namespace vellumar
