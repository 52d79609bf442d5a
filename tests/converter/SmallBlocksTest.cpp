// This program's operator new and delete are the converter's (SmallBlocks.cpp
// is linked in). Each test runs on a thread of its own, so that it starts
// with an empty cache.
#include "converter/SmallBlocks.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "base/Sanitizers.h"

namespace vellumar::converter {
namespace {

template <typename Body>
void OnFreshThread(Body body) {
    std::thread(body).join();
}

// Allocates a block and frees it; through a volatile pointer, as the compiler
// may otherwise leave out a pair of new and delete that nothing reads.
void NewAndDelete() {
    std::array<char, 64>* volatile block = new std::array<char, 64>{};
    delete block;
}

TEST(SmallBlocks, DeletedObjectsAreKeptForTheNextOfTheirSize) {
    if (kAddressSanitized) {
        GTEST_SKIP() << "the sanitizer's heap takes every block itself";
    }
    OnFreshThread([] {
        EXPECT_EQ(SmallBlocksCached(), 0U);
        auto* first = new std::array<char, 100>{};
        const void* where = first;
        delete first;
        EXPECT_GE(SmallBlocksCached(), 100U);
        auto second = std::make_unique<std::array<char, 100>>();
        EXPECT_EQ(static_cast<const void*>(second.get()), where);
        EXPECT_EQ(SmallBlocksCached(), 0U);
    });
}

TEST(SmallBlocks, LibxmlAllocatesThroughTheCache) {
    if (kAddressSanitized) {
        GTEST_SKIP() << "the sanitizer's heap takes every block itself";
    }
    CacheSmallBlocksOfXml();
    OnFreshThread([] {
        constexpr std::string_view kPage =
            "<html xmlns='http://www.w3.org/1999/xhtml'><body><p>One <b>two</b></p>"
            "<p class='x'>three</p></body></html>";
        xmlDoc* doc = xmlReadMemory(kPage.data(), static_cast<int>(kPage.size()), "page.xhtml",
                                    nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        xmlFreeDoc(doc);
        EXPECT_GT(SmallBlocksCached(), 0U);

        char* copy = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>("words")));
        const void* where = copy;
        xmlFree(copy);
        copy = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>("other")));
        EXPECT_EQ(static_cast<const void*>(copy), where);
        EXPECT_STREQ(copy, "other");
        xmlFree(copy);
    });
}

TEST(SmallBlocks, AReleasedCacheKeepsNothingMore) {
    if (kAddressSanitized) {
        GTEST_SKIP() << "the sanitizer's heap takes every block itself";
    }
    OnFreshThread([] {
        NewAndDelete();
        ASSERT_GT(SmallBlocksCached(), 0U);
        ReleaseSmallBlocks();
        EXPECT_EQ(SmallBlocksCached(), 0U);
        NewAndDelete();
        EXPECT_EQ(SmallBlocksCached(), 0U);
    });
}

}  // namespace
}  // namespace vellumar::converter
