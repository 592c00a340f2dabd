// Kestping's command line as the worker and the manual check build it.
#include "monitor/PingProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PingCommandLineTest, OrdinaryAddressesGiveThePlainLine) {
    const KestpingMode periodic = KestpingMode::kPeriodic, manual = KestpingMode::kManual,
                       unattended = KestpingMode::kUnattended;
    struct Case {
        KestpingMode mode;
        std::string address;
        bool logFlag;
        std::string expected;
    } cases[] = {
        {periodic, "192.0.2.5", true, " 0 PING 192.0.2.5 1"},
        {periodic, "192.0.2.5", false, " 0 PING 192.0.2.5 0"},
        {manual, "192.0.2.5", true, " 1 PING 192.0.2.5 0"},  // the manual check never logs
        {manual, "host.example.jp", false, " 1 PING host.example.jp 0"},
        {unattended, "192.0.2.5", true, " 2 PING 192.0.2.5 1"},
        {unattended, "192.0.2.5", false, " 2 PING 192.0.2.5 0"},
        {periodic, "a\\b", true, " 0 PING a\\b 1"},  // backslashes alone need no quotes
        {periodic, "サーバー", true, " 0 PING サーバー 1"},
    };
    for (const Case& c : cases) {
        std::string line = "untouched";
        ASSERT_TRUE(BuildKestpingCommandLine(c.mode, "PING", c.address, c.logFlag, line));
        EXPECT_EQ(line, c.expected);
    }
}

TEST(PingCommandLineTest, AddressesWithBlanksOrQuotesAreQuoted) {
    struct Case {
        std::string address, expected;
    } cases[] = {
        {"my host", " 0 PING \"my host\" 1"},
        {"a\tb", " 0 PING \"a\tb\" 1"},
        {"say \"hi\"", " 0 PING \"say \\\"hi\\\"\" 1"},
        {"a\\\"b", " 0 PING \"a\\\\\\\"b\" 1"},  // a\"b: the backslash doubles, the quote escapes
        {"dir\\ x\\", " 0 PING \"dir\\ x\\\\\" 1"},  // a final backslash doubles before the quote
        {"", " 0 PING \"\" 1"},                      // still one argument
        // "ソ" ends in 0x5C, which is no backslash: it is not doubled before the closing quote.
        {"a \x83\x5C", " 0 PING \"a \x83\x5C\" 1"},
    };
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(BuildKestpingCommandLine(KestpingMode::kPeriodic, "PING", c.address, 1, line))
            << c.address;
        EXPECT_EQ(line, c.expected);
    }
}

TEST(PingCommandLineTest, ALineBeyond259CharactersIsPassedOver) {
    std::string line;  // " 0 PING  1" is 10 characters besides the address
    ASSERT_TRUE(
        BuildKestpingCommandLine(KestpingMode::kPeriodic, "PING", std::string(249, 'a'), 1, line));
    EXPECT_EQ(line.size(), 259u);
    line = "kept";
    EXPECT_FALSE(
        BuildKestpingCommandLine(KestpingMode::kPeriodic, "PING", std::string(250, 'a'), 1, line));
    EXPECT_EQ(line, "kept");
    // Quotes count too.
    EXPECT_FALSE(BuildKestpingCommandLine(KestpingMode::kPeriodic, "PING",
                                          std::string(248, 'a') + " ", 1, line));
    EXPECT_FALSE(
        BuildKestpingCommandLine(KestpingMode::kManual, "PING", std::string(100000, 'a'), 0, line));
}

// Mode 3 only pings: the log flag is not Kestping's to use there.
TEST(PingCommandLineTest, TheQuietFormCarriesNoLogFlag) {
    for (const bool flag : {false, true}) {
        std::string line;
        ASSERT_TRUE(BuildKestpingCommandLine(KestpingMode::kQuiet, "PING", "h", flag, line));
        EXPECT_EQ(line, " 3 PING h 0");
    }
}

TEST(PingCommandLineTest, UnknownModeBuildsNothing) {
    std::string line = "kept";
    EXPECT_FALSE(BuildKestpingCommandLine(static_cast<KestpingMode>(4), "PING", "h", true, line));
    EXPECT_FALSE(BuildKestpingCommandLine(static_cast<KestpingMode>(-1), "PING", "h", true, line));
    EXPECT_EQ(line, "kept");
}

}  // namespace
