// The vellumar-unzip program: lists, extracts, and exits 0 only on full success.
#include "tests/unzip/UnzipFixture.h"

namespace vellumar {
namespace {

using test::Python;
using test::ShellQuote;
using test::TempDir;

// The tool's folder comes from a compile-time macro.
const std::string kTool = std::string(VELLUMAR_PROGRAM_DIR) + "/vellumar-unzip";

TEST(ToolTest, ListsExtractsAndReportsTheResult) {
    TempDir dir;
    Python(dir, R"(
write('good.zip', [entry('a b.txt', b'alpha' * 100), entry('sub/c.txt', b'c', stored=True)])
write('bad.zip', [entry('a.txt', b'alpha'), entry('b.txt', b'bravo')])
patch_central('bad.zip', 'b.txt', 'crc', 1)
)");
    // Both output streams go to one log that each run overwrites, so every check reads only the
    // latest run.
    const std::string quiet = " > " + ShellQuote(dir / "log") + " 2>&1";
    EXPECT_EQ(test::Shell(ShellQuote(kTool) + " -l " + ShellQuote(dir / "good.zip") + quiet), 0);
    const std::string listing = test::ReadFile(dir / "log");
    // Columns are name, size, packed size, method and date. A name with a space prints unquoted,
    // and 'alpha' * 100 is 500 bytes.
    EXPECT_NE(listing.find("a b.txt  500  "), std::string::npos) << listing;
    EXPECT_NE(listing.find("sub/c.txt  1  1  Stored  2021-08-31 13:45  "), std::string::npos)
        << listing;

    EXPECT_EQ(test::Shell(ShellQuote(kTool) + " " + ShellQuote(dir / "good.zip") + " " +
                          ShellQuote(dir / "out") + quiet),
              0);
    EXPECT_NE(test::ReadFile(dir / "log").find("result: 0"), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir / "out/sub/c.txt"), "c");

    EXPECT_NE(test::Shell(ShellQuote(kTool) + " " + ShellQuote(dir / "bad.zip") + " " +
                          ShellQuote(dir / "out2") + quiet),
              0);
    // The CRC-damaged entry makes the run report result 2 and exit non-zero.
    EXPECT_NE(test::ReadFile(dir / "log").find("result: 2"), std::string::npos)
        << test::ReadFile(dir / "log");
    // An unknown option must fail too.
    EXPECT_NE(test::Shell(ShellQuote(kTool) + " -x" + quiet), 0);
}

// Folder handles are let go of and opened again when the descriptor limit is
// low; entries that go on in between must land in the right folders.
TEST(ToolTest, ManyFoldersUnderALowDescriptorLimit) {
    TempDir dir;
    // Entry i goes to d((i*37)%200)/e(i%3), so i = 0, 1, 2 give d000/e0, d037/e1, d074/e2. Since
    // 37 is coprime with 200 and 200 with 3, each of the 600 leaf folders gets exactly one file,
    // and neighbouring entries keep switching folders.
    Python(dir, R"(
names = ['d%03d/e%d/f%04d.txt' % ((i * 37) % 200, i % 3, i) for i in range(600)]
write('many.zip', [entry(n, n.encode() * (1 + i % 50), stored=(i % 5 == 0))
                   for i, n in enumerate(names)])
)");
    const std::string log = " > " + ShellQuote(dir / "log") + " 2>&1";
    // ulimit runs in the same shell as the tool, so the limit of 100 applies to that run alone.
    EXPECT_EQ(test::Shell("ulimit -n 100 && " + ShellQuote(kTool) + " -q " +
                          ShellQuote(dir / "many.zip") + " " + ShellQuote(dir / "out") + log),
              0)
        << test::ReadFile(dir / "log");
    // Every file is compared with zipfile's own reading, and the file count must equal the entry
    // count, so nothing extra was written.
    Python(dir, R"(
with zipfile.ZipFile('many.zip') as z:
    for info in z.infolist():
        with open(os.path.join('out', info.filename), 'rb') as f:
            assert f.read() == z.read(info), info.filename
    assert sum(len(files) for _, _, files in os.walk('out')) == len(z.infolist())
)");
}

}  // namespace
}  // namespace vellumar
