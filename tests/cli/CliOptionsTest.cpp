/*
 * Tests ParseArguments table by table. The tables cover values in separate, attached and '='
 * forms, grouped short options, unique prefixes of long options, options after paths, and '--'.
 * They also cover switches and usage errors; each error must leave no options and an error text
 * that names the mistake. Separate tests cover the version and help texts and the engine option.
 * Each case checks only the fields its table lists.
 */
#include <gtest/gtest.h>

#include "base/BuildSettings.h"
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
    // With nothing given, output is Stored, the extension is epub and jobs is 0. A leading dot is
    // dropped from the extension but its case is kept, as '.TXT' gives TXT; '*' is kept as given.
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
        // Grouped short options, unambiguous abbreviations, options after paths.
        {{"-qj2", "a"}, OutputMode::Stored, "", "epub", 2, {"a"}},
        {{"-qoout", "a"}, OutputMode::Folder, "out", "epub", 0, {"a"}},
        {{"--out=o", "--ext", "txt", "--jo=3", "a"}, OutputMode::Folder, "o", "txt", 3, {"a"}},
        {{"a", "--bes", "b", "-j", "5"}, OutputMode::Beside, "", "epub", 5, {"a", "b"}},
    };
    for (const Case& c : cases) {
        // PrintToString shows the whole argument list in a failure message.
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

TEST(CliOptionsTest, SwitchesInEveryUsualSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        bool quiet, verbose, json, help, version;
    };
    // --verb and --vers are long enough to tell verbose from version; -v is verbose.
    const std::vector<Case> cases = {
        {{"-q", "a"}, true, false, false, false, false},
        {{"--verb", "a"}, false, true, false, false, false},
        {{"-v", "--js", "a"}, false, true, true, false, false},
        {{"--vers"}, false, false, false, false, true},
        {{"-h"}, false, false, false, true, false},
        {{"--he"}, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = ParseArguments(c.arguments);
        ASSERT_TRUE(result.options) << result.error;
        EXPECT_EQ(result.options->quiet, c.quiet);
        EXPECT_EQ(result.options->verbose, c.verbose);
        EXPECT_EQ(result.options->json, c.json);
        EXPECT_EQ(result.options->help, c.help);
        EXPECT_EQ(result.options->version, c.version);
    }
}

TEST(CliOptionsTest, MistakesAreUsageErrorsThatSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Errors are matched as substrings, so a case checks only the part that matters. Jobs must be
    // from 1 to 1024, so 0, -3, 1025 and 2x are refused.
    const std::vector<Case> cases = {
        {{}, "no PATH given"},
        {{"-j", "0", "a"}, "option '-j' needs a whole number from 1 to 1024, not '0'"},
        {{"-j", "-3", "a"}, "not '-3'"},
        {{"--jobs=1025", "a"}, "option '--jobs' needs a whole number"},
        {{"-j", "2x", "a"}, "not '2x'"},
        {{"--jobs"}, "option '--jobs' needs a value"},
        {{"a", "-o"}, "option '-o' needs a value"},
        {{"-o", "", "a"}, "option '-o' needs a folder"},
        {{"--extension=", "a"}, "needs an extension"},
        {{"--extension", ".", "a"}, "needs an extension"},
        {{"--quiet=yes", "a"}, "option '--quiet' takes no value"},
        {{"--bes=1", "a"}, "option '--beside' takes no value"},
        {{"-qx", "a"}, "unknown option '-x'"},
        {{"--unknown=3", "a"}, "unknown option '--unknown'"},
        {{"--j", "a"}, "option '--j' is ambiguous: it may be --jobs, --json"},
        {{"--ver", "a"}, "option '--ver' is ambiguous: it may be --verbose, --version"},
        {{"-o", "out", "--beside", "a"}, "exclude each other"},
        {{"-qv", "a"}, "exclude each other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParseResult result = ParseArguments(c.arguments);
        EXPECT_FALSE(result.options);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

TEST(CliOptionsTest, VersionAndHelpFollowTheGnuForm) {
    const std::string version = VersionText("vellumar-cli");
    EXPECT_TRUE(version.starts_with("vellumar-cli (Vellumar) ")) << version;
    for (const char* part : {"\nCopyright (C) ", "GNU GPL version 3 or later", "NO WARRANTY"}) {
        EXPECT_NE(version.find(part), std::string::npos) << part;
    }
    const std::string help = HelpText("vellumar-cli");
    EXPECT_TRUE(help.starts_with("Usage: vellumar-cli [OPTION]... PATH...\n"));
    // The expected end is built from the build settings, so the test follows that value instead of
    // repeating it.
    EXPECT_TRUE(help.ends_with("\nReport bugs to: " + std::string(build::kSupportAddress) + "\n"))
        << help;
}

TEST(CliOptionsTest, EngineIsOneOfThree) {
    // Without --engine the field stays empty. An unknown name, an empty value and a missing value
    // must each fail the parse.
    EXPECT_EQ(ParseArguments({"a"}).options->engine, "") << "not given: the environment decides";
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
