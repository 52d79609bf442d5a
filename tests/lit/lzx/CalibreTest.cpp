// Both directions against calibre's LZX code, the reference for what LIT
// readers accept: calibre decodes our streams window by window as its LIT
// reader does, and we decode calibre's streams.
#include "lit/lzx/Lzx.h"
#include "tests/lit/lzx/LzxSamples.h"
#include "tests/lit/lzx/LzxStreamBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vellumar::lit {
namespace {

using test::Bytes;

void Write(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Read(const std::string& path) {
    const std::string text = vellumar::test::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

class CalibreLzx : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vellumar::test::Shell("command -v calibre-debug >/dev/null"), 0)
            << "calibre-debug is missing: these tests need calibre installed";
    }

    // Runs the helper script over the folder; its messages go to a log.
    void RunCalibre(const std::string& mode) {
        const std::string log = m_dir / (mode + ".log");
        const int status = vellumar::test::Shell(
            "calibre-debug -e " +
            vellumar::test::ShellQuote(VELLUMAR_SOURCE_DIR "/tests/lit/lzx/calibre_lzx.py") + " " +
            mode + " " + vellumar::test::ShellQuote(m_dir.Path()) + " >" +
            vellumar::test::ShellQuote(log) + " 2>&1");
        ASSERT_EQ(status, 0) << vellumar::test::ReadFile(log);
        m_log = vellumar::test::ReadFile(log);
    }

    vellumar::test::TempDir m_dir{"vellumar-lzx"};
    std::string m_log;
};

TEST_F(CalibreLzx, CalibreDecodesOurStreams) {
    auto samples = test::StandardSamples();
    samples.push_back({"Book", test::Markup(1000000, 3)});
    for (const auto& s : samples) {
        const LzxStream stream = CompressLzx(s.data);
        Write(m_dir / (s.name + ".lzx"), stream.bytes);
        std::ostringstream frames;
        for (const auto offset : stream.frameOffsets) {
            frames << offset << '\n';
        }
        m_dir.WriteFile(s.name + ".frames", frames.str());
        m_dir.WriteFile(s.name + ".size", std::to_string(s.data.size()));
    }
    RunCalibre("decode");
    for (const auto& s : samples) {
        EXPECT_TRUE(Read(m_dir / (s.name + ".out")) == s.data) << s.name << "\n" << m_log;
    }
}

TEST_F(CalibreLzx, WeDecodeCalibreStreams) {
    auto samples = test::StandardSamples();
    samples.push_back({"Book", test::Markup(1000000, 3)});
    for (const auto& s : samples) {
        Write(m_dir / (s.name + ".in"), s.data);
    }
    RunCalibre("compress");
    for (const auto& s : samples) {
        const Bytes stream = Read(m_dir / (s.name + ".cal"));
        auto result = DecompressLzx(stream, s.data.size());
        ASSERT_TRUE(result) << s.name << ": " << result.Error().reason;
        EXPECT_TRUE(result.Value() == s.data) << s.name;
    }
}

TEST_F(CalibreLzx, StoredBlockAfterAnAlignedHeader) {
    // The one layout our compressor never writes, checked against calibre so
    // that our decoder's reading of it is the readers' reading.
    Bytes expected;
    const Bytes stream = test::StoredAfterAlignedHeader(expected);
    Write(m_dir / "aligned.lzx", stream);
    m_dir.WriteFile("aligned.frames", "0\n");
    m_dir.WriteFile("aligned.size", std::to_string(expected.size()));
    RunCalibre("decode");
    EXPECT_EQ(Read(m_dir / "aligned.out"), expected) << m_log;
}

}  // namespace
}  // namespace vellumar::lit
