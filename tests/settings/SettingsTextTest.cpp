/*
 * Tests the text form of booleans: writing gives "True" or "False". Reading ignores case and
 * surrounding blanks, takes any nonzero number as true and zero as false, and raises a
 * type-mismatch error for anything else.
 */
#include <gtest/gtest.h>

#include "base/RuntimeError.h"
#include "settings/SettingsStore.h"

namespace vellumar {
namespace {

TEST(SettingsText, BooleansRoundTripAndNumbersConvert) {
    EXPECT_EQ(BooleanToText(true), "True");
    EXPECT_EQ(BooleanToText(false), "False");
    const std::vector<std::pair<const char*, bool>> table = {
        {"True", true}, {"TRUE", true}, {"false", false}, {"1", true},
        {"-1", true},   {"0", false},   {"2.5", true},    {" 0 ", false}};
    for (const auto& [text, value] : table) {
        EXPECT_EQ(TextToBoolean(text), value) << text;
    }
}

TEST(SettingsText, AnyOtherTextIsATypeMismatch) {
    for (const char* text : {"maybe", "", "yes", "1x"}) {
        try {
            TextToBoolean(text);
            // Reached only when no error was raised.
            ADD_FAILURE() << text;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::kTypeMismatch) << text;
        }
    }
}

}  // namespace
}  // namespace vellumar
