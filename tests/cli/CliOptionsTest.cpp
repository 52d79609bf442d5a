#include <gtest/gtest.h>

#include "cli/CliOptions.h"

namespace vellumar::cli {
namespace {

TEST(CliOptionsTest, ValuesAreTakenInEveryUsualSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        OutputMode output;
        std::string folder;
        std::string extension;
        int jobs;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {{"a.epub"}, OutputMode::Stored, "", "epub", 0, {"a.epub"}},
        {{"-o", "out", "a"}, OutputMode::Folder, "out", "epub", 0, {"a"}},
        {{"-oout", "a"}, OutputMode::Folder, "out", "epub", 0, {"a"}},
        {{"--output=my out", "a"}, OutputMode::Folder, "my out", "epub", 0, {"a"}},
        {{"--beside", "-j4", "a", "b"}, OutputMode::Beside, "", "epub", 4, {"a", "b"}},
        {{"--jobs", "2", "--extension", ".TXT", "a"}, OutputMode::Stored, "", "TXT", 2, {"a"}},
        {{"--extension=*", "a"}, OutputMode::Stored, "", "*", 0, {"a"}},
        // "--" ends the options; a lone "-" is a path.
        {{"--", "-o", "--beside"}, OutputMode::Stored, "", "epub", 0, {"-o", "--beside"}},
        {{"-", "a"}, OutputMode::Stored, "", "epub", 0, {"-", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = ParseArguments(c.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->output, c.output);
        EXPECT_EQ(result.options->outputFolder, c.folder);
        EXPECT_EQ(result.options->extension, c.extension);
        EXPECT_EQ(result.options->jobs, c.jobs);
        EXPECT_EQ(result.options->paths, c.paths);
    }
}

TEST(CliOptionsTest, MistakesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-j", "0", "a"},
        {"-j", "-3", "a"},
        {"-j", "1025", "a"},
        {"-j", "2x", "a"},
        {"--jobs"},
        {"-o", "", "a"},
        {"--extension=", "a"},
        {"--extension", ".", "a"},
        {"--quiet=yes", "a"},
        {"-qj2", "a"},
        {"-o", "out", "--beside", "a"},
        {"--unknown", "a"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ParseResult result = ParseArguments(arguments);
        EXPECT_FALSE(result.options);
        EXPECT_FALSE(result.error.empty());
    }
    // Help and version need no path.
    EXPECT_TRUE(ParseArguments({"--help"}).options->help);
    EXPECT_TRUE(ParseArguments({"--version"}).options->version);
}

TEST(CliOptionsTest, EngineIsOneOfThree) {
    EXPECT_EQ(ParseArguments({"a"}).options->engine, "auto");
    EXPECT_EQ(ParseArguments({"--engine", "native", "a"}).options->engine, "native");
    EXPECT_EQ(ParseArguments({"--engine=calibre", "a"}).options->engine, "calibre");
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--engine", "fast", "a"}, {"--engine=", "a"}, {"a", "--engine"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(ParseArguments(arguments).options);
    }
}

}  // namespace
}  // namespace vellumar::cli
