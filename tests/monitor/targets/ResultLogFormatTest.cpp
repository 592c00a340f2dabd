// The result log's line and file name, from a given moment.
#include "notify/ResultLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the numbers of the moment are written, without leading zeros, so 9:03:07 reads "9:3:7". An
// empty line still leaves the space after the closing bracket.
TEST(ResultLogFormatTest, LinesReadAsTheExamples) {
    struct Case {
        int succeeded;
        std::string line;
        LocalTime when;
        std::string expected;
    } cases[] = {
        {1,
         "HTTP　|　80ポート　|　web01",
         {2024, 1, 5, 9, 3, 7},
         "2024年1月5日 9:3:7 [成功] HTTP　|　80ポート　|　web01"},
        {0,
         "HTTPS　|　443ポート　|　web02",
         {2024, 12, 31, 23, 5, 0},
         "2024年12月31日 23:5:0 [失敗] HTTPS　|　443ポート　|　web02"},
        {0, "", {2025, 10, 10, 0, 0, 0}, "2025年10月10日 0:0:0 [失敗] "},
        {2, "x", {2024, 1, 1, 0, 0, 0}, "2024年1月1日 0:0:0 [失敗] x"},  // only 1 is success
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatResultLogLine(c.succeeded, c.line, c.when), c.expected);
    }
    // The same bytes spelt out: "年" 0x94 0x4E, "月" 0x8C 0x8E, "日" 0x93 0xFA, "成功" 0x90 0xAC 0x8C 0xF7.
    EXPECT_EQ(FormatResultLogLine(1, "a", {2024, 1, 5, 9, 3, 7}),
              "2024\x94\x4E"
              "1\x8C\x8E"
              "5\x93\xFA 9:3:7 [\x90\xAC\x8C\xF7] a");
}

// Month and day are padded here, unlike in the line itself, but the year is not: 999 gives
// "9990101". The folder is put in front as it stands, so it must bring its own closing backslash,
// and an empty one gives a relative path.
TEST(ResultLogFormatTest, PathNamesTheDayWithTwoDigitMonthAndDay) {
    EXPECT_EQ(FormatResultLogPath("C:\\ProgramData\\Tovrel\\", {2024, 1, 5, 9, 3, 7}),
              "C:\\ProgramData\\Tovrel\\Log\\20240105LogFile.txt");
    EXPECT_EQ(FormatResultLogPath("D:\\d\\", {2024, 12, 31, 23, 59, 59}),
              "D:\\d\\Log\\20241231LogFile.txt");
    EXPECT_EQ(FormatResultLogPath("", {999, 1, 1, 0, 0, 0}), "Log\\9990101LogFile.txt");
}

// Neither function reads the clock here; both work from the moment passed in. Giving the same
// moment to both keeps the date in the file name and the date in the line together when midnight
// falls between two lines.
TEST(ResultLogFormatTest, ThePassOverMidnightChangesTheFileWithTheLine) {
    const LocalTime before = {2024, 12, 31, 23, 59, 58};
    const LocalTime after = {2025, 1, 1, 0, 0, 1};
    EXPECT_EQ(FormatResultLogPath("F\\", before), "F\\Log\\20241231LogFile.txt");
    EXPECT_EQ(FormatResultLogPath("F\\", after), "F\\Log\\20250101LogFile.txt");
    EXPECT_EQ(FormatResultLogLine(1, "l", after), "2025年1月1日 0:0:1 [成功] l");
}

}  // namespace
