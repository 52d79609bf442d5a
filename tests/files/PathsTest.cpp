/*
 * Tests the path helpers of vellumar::paths: adding and taking trailing separators, recognising
 * the root, Join and Resolve.
 */
#include "files/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumar::paths {
namespace {

struct Case {
    const char* input;
    const char* without;  // WithoutTrailingSeparator
    const char* with;     // WithTrailingSeparator
};

TEST(Paths, TrailingSeparatorIsAddedOrTakenAndTheRootKeepsItsOwn) {
    // Taking strips every trailing separator but leaves a lone root. Adding appends one only when
    // none is there, so "/home/ann///" stays and an empty path becomes "/".
    const std::vector<Case> cases = {{"/home/ann", "/home/ann", "/home/ann/"},
                                     {"/home/ann/", "/home/ann", "/home/ann/"},
                                     {"/home/ann///", "/home/ann", "/home/ann///"},
                                     {"/", "/", "/"},
                                     {"///", "/", "///"},
                                     {"", "", "/"},
                                     {"books", "books", "books/"}};
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparator(c.input), c.without) << c.input;
        EXPECT_EQ(WithTrailingSeparator(c.input), c.with) << c.input;
    }
    EXPECT_TRUE(IsRoot("/"));
    // Only the exact string "/" is the root.
    for (const char* path : {"", "//", "/a", "a/"}) {
        EXPECT_FALSE(IsRoot(path)) << path;
    }
}

TEST(Paths, JoinPutsOneSeparatorBetweenFolderAndName) {
    EXPECT_EQ(Join("/tmp", "calibre"), "/tmp/calibre");
    EXPECT_EQ(Join("/tmp/", "calibre"), "/tmp/calibre");
    EXPECT_EQ(Join("/", "calibre"), "/calibre");
    // An empty folder gives the name alone, with no leading separator.
    EXPECT_EQ(Join("", "calibre"), "calibre");
    EXPECT_EQ(Join("out", "a/b.txt"), "out/a/b.txt");
}

TEST(Paths, ResolveTakesARelativePathFromTheBase) {
    EXPECT_EQ(Resolve("/home/ann", "relout"), "/home/ann/relout");
    // The relative part is appended as it is and ".." is not resolved. An absolute path replaces
    // the base, and an empty one gives an empty result.
    EXPECT_EQ(Resolve("/home/ann/", "../out"), "/home/ann/../out");
    EXPECT_EQ(Resolve("/home/ann", "/srv/out"), "/srv/out");
    EXPECT_EQ(Resolve("/home/ann", ""), "");
    EXPECT_EQ(Resolve("", "relout"), "relout");
}

}  // namespace
}  // namespace vellumar::paths
