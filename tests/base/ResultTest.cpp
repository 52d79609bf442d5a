/*
 * Tests Result, which holds either a value or an error, by default a Failure with a reason. The
 * cases cover passing a failure between result types, move-only values, a custom error type and
 * Result<void>, which says only whether it failed and why.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "base/Result.h"

namespace vellumar {
namespace {

Result<int> ParseDigit(char c) {
    if (c < '0' || c > '9') {
        return Failure{std::string("not a digit: ") + c};
    }
    return c - '0';
}

// A caller passes a failure on with its reason, into a result of another type.
Result<std::string> Doubled(char c) {
    auto digit = ParseDigit(c);
    if (!digit) {
        // The Failure from Result<int> converts into a failed Result<std::string> with the same
        // reason.
        return digit.Error();
    }
    return std::to_string(*digit * 2);
}

TEST(ResultTest, HoldsAValueOrTheReasonForNone) {
    const auto seven = ParseDigit('7');
    ASSERT_TRUE(seven.Ok());
    EXPECT_EQ(seven.Value(), 7);

    const auto doubled = Doubled('4');
    ASSERT_TRUE(doubled);
    EXPECT_EQ(*doubled, "8");
    EXPECT_EQ(doubled->size(), 1u);

    const auto failed = Doubled('x');
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error().reason, "not a digit: x");
    // Asking a failure for its value is a programming error, caught loudly.
    EXPECT_THROW((void)failed.Value(), std::bad_variant_access);
    EXPECT_THROW((void)seven.Error(), std::bad_variant_access);
}

TEST(ResultTest, MovesValuesOutAndCarriesOtherErrorTypes) {
    Result<std::unique_ptr<int>> owned(std::make_unique<int>(5));
    // Value() on an rvalue moves the unique_ptr out.
    std::unique_ptr<int> taken = std::move(owned).Value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);

    struct Declined {
        std::string why;
        bool anotherMayTry = false;
    };
    const Result<int, Declined> declined(Declined{"protected", true});
    ASSERT_FALSE(declined);
    EXPECT_TRUE(declined.Error().anotherMayTry);
}

TEST(ResultTest, VoidResultsSayOnlyWhetherAndWhy) {
    const Result<void> done;
    EXPECT_TRUE(done.Ok());
    // A Result<void> with no error throws bad_optional_access here, so its error sits in an
    // optional.
    EXPECT_THROW((void)done.Error(), std::bad_optional_access);

    const Result<void> failed = Failure{"disk full"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error().reason, "disk full");
}

}  // namespace
}  // namespace vellumar
