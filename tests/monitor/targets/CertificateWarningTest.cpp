// The certificate warning's rules: when it is due, its texts, the calendar it dates by, and
// the state file that keeps it to once a day per target.
#include "monitor/CertificateWarning.h"

#include "notify/ResultLog.h"
#include "settings/MemoryProfileStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr UtcSeconds kNow = 1704412987;  // 2024-01-05 00:03:07 UTC

TEST(CertificateWarningTest, DaysComeFromTheOptionsSectionAndAreOffByDefault) {
    CMemoryProfileStore profile;
    EXPECT_EQ(ReadCertWarnDays(profile), 0u);
    profile.WriteProfileInt("Info", "CertWarnDays", 9);  // another section does not count
    EXPECT_EQ(ReadCertWarnDays(profile), 0u);
    profile.WriteProfileInt("Options", "CertWarnDays", 30);
    EXPECT_EQ(ReadCertWarnDays(profile), 30u);
}

TEST(CertificateWarningTest, DueWhenTheEndIsAtMostThatManyDaysAway) {
    struct Case {
        UtcSeconds untilEnd;
        uint32_t days;
        bool due;
    } cases[] = {
        {3 * kSecondsPerDay, 30, true},
        {300 * kSecondsPerDay, 30, false},
        {3 * kSecondsPerDay, 0, false},  // 0 is off, however near the end
        {0, 0, false},
        {30 * kSecondsPerDay, 30, true},  // the last second of the span counts
        {30 * kSecondsPerDay + 1, 30, false},
        {3 * kSecondsPerDay, 3, true},
        {3 * kSecondsPerDay, 2, false},
        {-kSecondsPerDay, 1, true},  // already past by this clock
        // The largest count a profile holds: 64 bits, no wrap into "not due".
        {300 * kSecondsPerDay, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CertificateEndsWithin(kNow + c.untilEnd, kNow, c.days), c.due)
            << c.untilEnd << " s to go, " << c.days << " days";
    }
}

TEST(CertificateWarningTest, TheDateAndTheLogsMark) {
    EXPECT_EQ(DateText(LocalTime{2024, 1, 8, 23, 59, 59}), "2024/01/08");
    EXPECT_EQ(DateText(LocalTime{2027, 12, 31, 0, 0, 0}), "2027/12/31");
    // "[期限]" is 0x8A 0xFA 0x8C 0xC0 in code page 932.
    EXPECT_EQ(FormatResultLogLine(LogMark::kCertificateExpiring, "x 2024/01/08",
                                  LocalTime{2024, 1, 5, 9, 3, 7}),
              "2024\x94\x4E"
              "1\x8C\x8E"
              "5\x93\xFA 9:3:7 [\x8A\xFA\x8C\xC0] x 2024/01/08");
    EXPECT_EQ(FormatResultLogLine(LogMark::kSucceeded, "a", LocalTime{2024, 1, 5, 9, 3, 7}),
              FormatResultLogLine(1, "a", LocalTime{2024, 1, 5, 9, 3, 7}));
    EXPECT_EQ(FormatResultLogLine(LogMark::kFailed, "a", LocalTime{2024, 1, 5, 9, 3, 7}),
              FormatResultLogLine(0, "a", LocalTime{2024, 1, 5, 9, 3, 7}));
}

TEST(CertificateWarningTest, UtcCalendarTimeBothWays) {
    struct Case {
        UtcSeconds seconds;
        LocalTime calendar;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951825600, {2000, 2, 29, 12, 0, 0}},
        {kNow, {2024, 1, 5, 0, 3, 7}},
        {2147483648, {2038, 1, 19, 3, 14, 8}},  // past 32 bits
        {4107542400, {2100, 3, 1, 0, 0, 0}},    // 2100 is no leap year
    };
    for (const Case& c : cases) {
        const LocalTime got = UtcCalendarTime(c.seconds);
        EXPECT_EQ(DateText(got), DateText(c.calendar)) << c.seconds;
        EXPECT_EQ(got.hour * 3600 + got.minute * 60 + got.second,
                  c.calendar.hour * 3600 + c.calendar.minute * 60 + c.calendar.second)
            << c.seconds;
        EXPECT_EQ(UtcSecondsOf(c.calendar), c.seconds);
    }
    // Every day of four centuries and back.
    for (UtcSeconds day = -200LL * 366; day < 200LL * 366; ++day) {
        const UtcSeconds moment = day * kSecondsPerDay + 4000;
        ASSERT_EQ(UtcSecondsOf(UtcCalendarTime(moment)), moment) << day;
    }
}

const std::string kLineA = "HTTPS　|　443ポート　|　a.test";
const std::string kLineB = "HTTPS　|　8443ポート　|　b.test";

TEST(CertificateStateTest, OnceADayPerTargetAndOnlyTodaysAreKept) {
    CCertificateWarnings warnings;
    ASSERT_TRUE(warnings.Load({}));
    EXPECT_TRUE(warnings.Claim(kLineA, "2024/01/05"));
    EXPECT_FALSE(warnings.Claim(kLineA, "2024/01/05"));
    EXPECT_TRUE(warnings.Claim(kLineB, "2024/01/05")) << "per target";
    EXPECT_THAT(warnings.Lines("2024/01/05"),
                ElementsAre("2024/01/05 " + kLineA, "2024/01/05 " + kLineB));
    EXPECT_TRUE(warnings.Claim(kLineA, "2024/01/06")) << "the next day";
    EXPECT_FALSE(warnings.Claim(kLineA, "2024/01/06"));
    // Yesterday's warnings need no keeping.
    EXPECT_THAT(warnings.Lines("2024/01/06"), ElementsAre("2024/01/06 " + kLineA));
}

TEST(CertificateStateTest, WhatWasWrittenIsWhatARestartReads) {
    CCertificateWarnings before;
    before.Claim(kLineA, "2024/01/05");
    CCertificateWarnings after;
    ASSERT_TRUE(after.Load(before.Lines("2024/01/05")));
    EXPECT_FALSE(after.Claim(kLineA, "2024/01/05"));
    EXPECT_TRUE(after.Claim(kLineB, "2024/01/05"));
    EXPECT_TRUE(after.Claim(kLineA, "2024/01/06"));
    // A line seen twice keeps its later day, whatever the order.
    CCertificateWarnings twice;
    ASSERT_TRUE(twice.Load({"2024/01/06 " + kLineA, "2024/01/04 " + kLineA}));
    EXPECT_FALSE(twice.Claim(kLineA, "2024/01/06"));
}

TEST(CertificateStateTest, AFileNotOfItsFormIsNotTrustedAtAll) {
    const std::vector<std::vector<std::string>> badFiles = {
        {"2024/01/05 " + kLineA, "garbage"},
        {"2024/01/05" + kLineA},   // no blank
        {"2024-01-05 " + kLineA},  // another date form
        {"2024/1/5 " + kLineA},
        {"2024/01/05 "},                                     // no target line
        {""},                                                // an empty line
        {"\xFF\xFE" + std::string("2024/01/05 ") + kLineA},  // a byte order mark
        {"２０２４/01/05 " + kLineA},
    };
    for (const std::vector<std::string>& lines : badFiles) {
        SCOPED_TRACE(lines.back());
        CCertificateWarnings warnings;
        EXPECT_FALSE(warnings.Load(lines));
        // Nothing of it counts: not even its good first line.
        EXPECT_TRUE(warnings.Claim(kLineA, "2024/01/05"));
        EXPECT_THAT(warnings.Lines("2024/01/05"), ElementsAre("2024/01/05 " + kLineA));
    }
    CCertificateWarnings warnings;
    EXPECT_THAT(warnings.Lines("2024/01/05"), IsEmpty());
}

}  // namespace
