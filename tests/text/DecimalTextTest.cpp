/*
 * Checks that LeadingDecimal skips leading blanks, takes one sign, stops at the first non-digit
 * and gives 0 without digits.
 */
#include "text/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>

TEST(LeadingDecimal, ReadsLikeAtoi) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"25", 25}, {"  80", 80}, {"+7", 7},      {"-3", -3}, {"07", 7},  {"15abc", 15}, {"", 0},
        {"abc", 0}, {" x1", 0},   {"\t\n42", 42}, {"1 2", 1}, {"--1", 0}, {"0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingDecimal(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The last two inputs are the limits themselves, which must come through exactly; the first two
// lie far beyond them.
TEST(LeadingDecimal, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(LeadingDecimal("99999999999999999999"), INT_MAX);
    EXPECT_EQ(LeadingDecimal("-99999999999999999999"), INT_MIN);
    EXPECT_EQ(LeadingDecimal("2147483647"), INT_MAX);
    EXPECT_EQ(LeadingDecimal("-2147483648"), INT_MIN);
}
