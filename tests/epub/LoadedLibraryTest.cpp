// Our converter opens libwebp, libpng and librsvg only when a book needs
// them: where they cannot load it still starts and converts other books, and
// a book that needs a missing one fails saying which, and what it lacks.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZipWriter.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

// A real 3 x 2 WebP picture (libwebp, lossless).
std::string TinyWebp() {
    const std::uint8_t pixels[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 90, 90, 90, 200};
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGB(pixels, 3, 2, 9, &out);
    std::string webp(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return webp;
}

// The file of a library this test has loaded: zlib, a real library that
// has none of the functions the converter looks for.
std::string ZlibFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&zlibVersion), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

// How a library is made unusable in the folder searched first.
enum class Broken { Missing, Wrong };

TEST(LoadedLibraryTest, PictureLibrariesAreOpenedOnlyForBooksThatNeedThem) {
    TempDir dir("epub-loaded-library");
    const std::string zlib = ZlibFile();
    ASSERT_FALSE(zlib.empty());
    const std::string text = dir / "text.epub";
    const std::string webp = dir / "webp.epub";
    const std::string svg = dir / "svg.epub";
    ASSERT_TRUE(WriteZip(text, MinimalEpub("<p>Only words.</p>")));
    ASSERT_TRUE(WriteZip(webp, MinimalEpub("<p><img src=\"pic.webp\" alt=\"\"/></p>",
                                           {{"OEBPS/pic.webp", TinyWebp()}})));
    ASSERT_TRUE(WriteZip(svg, MinimalEpub("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                          "height=\"8\"><circle r=\"4\"/></svg>")));
    const std::string picture =
        "the book holds a WebP picture that we cannot show (OEBPS/pic.webp): ";
    const std::vector<std::pair<std::string, Broken>> allMissing = {
        {"libwebp.so.7", Broken::Missing},
        {"libpng16.so.16", Broken::Missing},
        {"librsvg-2.so.2", Broken::Missing}};
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, Broken>> broken;
        std::string book;
        std::string message;  // "" when the book converts
    };
    const std::vector<Case> cases = {
        // A library linked at start would stop the converter before it reads anything.
        {"text without any of them", allMissing, text, ""},
        {"webp with all of them", {}, webp, ""},
        {"webp without libwebp", allMissing, webp,
         picture + "libwebp, which reads WebP pictures, is not installed"},
        {"webp without libpng",
         {{"libpng16.so.16", Broken::Missing}},
         webp,
         picture + "libpng, which writes PNG pictures, is not installed"},
        {"webp with a libwebp lacking its functions",
         {{"libwebp.so.7", Broken::Wrong}},
         webp,
         picture + "the libwebp installed, which reads WebP pictures, lacks WebPGetInfo"},
        {"svg without librsvg", allMissing, svg,
         "the book has SVG drawings, and librsvg, which renders them, is not installed"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string libraries = dir.MakeDir("libraries" + std::to_string(++run));
        for (const auto& [soname, how] : c.broken) {
            // An empty file stops the dynamic loader's search as a missing library.
            if (how == Broken::Missing) {
                dir.WriteFile("libraries" + std::to_string(run) + "/" + soname, "");
            } else {
                ASSERT_EQ(::symlink(zlib.c_str(), (libraries + "/" + soname).c_str()), 0);
            }
        }
        const std::string lit = dir / ("book" + std::to_string(run) + ".lit");
        const std::string err = dir / "err.txt";
        const int status =
            Shell("LD_LIBRARY_PATH=" + ShellQuote(libraries) + " " +
                  VELLUMAR_CONVERTER_PROGRAM " --engine native " + ShellQuote(c.book) + " " +
                  ShellQuote(lit) + " >/dev/null 2>" + ShellQuote(err));
        const std::string said = ReadFile(err);
        if (c.message.empty()) {
            EXPECT_EQ(status, 0) << said;
            EXPECT_TRUE(ReadFile(lit).starts_with("ITOLITLS"));
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
    }
}

}  // namespace
}  // namespace vellumar::epub::test
