/*
 * Table cases pin the letter folding and the full-length match; literals with embedded NULs pin
 * the cut.
 */
#include "text/PlainText.h"

#include <gtest/gtest.h>

#include <string>

TEST(EqualsIgnoringAsciiCase, OnlyAsciiLettersFoldAndTheWholeTextCounts) {
    struct Case {
        // A std::string can hold a NUL as its ninth byte: the comparison stops at index 8, short
        // of size 9, giving false.
        std::string text;
        const char* word;
        bool expected;
    } cases[] = {
        {"STARTTLS", "STARTTLS", true},
        {"starttls", "STARTTLS", true},
        {"StartTls", "STARTTLS", true},
        {"Identity", "identity", true},
        {"STARTTLSX", "STARTTLS", false},
        {"STARTTL", "STARTTLS", false},
        {"", "STARTTLS", false},
        {"", "", true},
        // A lead byte of code page 932 is no ASCII letter: no such text is an ASCII word.
        {"\x82\x73\x82\x6b\x82\x72", "TLS", false},
        {std::string("STARTTLS\0", 9), "STARTTLS", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.text, c.word), c.expected)
            << '"' << c.text << "\" / \"" << c.word << '"';
    }
}

TEST(UpToNul, EndsWhereACStringWould) {
    // Without the explicit length 11, the string would already end at "mail" and leave nothing to
    // cut.
    EXPECT_EQ(UpToNul(std::string("mail\0hidden", 11)), "mail");
    EXPECT_EQ(UpToNul(std::string("\0x", 2)), "");
    EXPECT_EQ(UpToNul("no nul"), "no nul");
}
