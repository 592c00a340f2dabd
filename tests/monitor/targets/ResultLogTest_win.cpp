// Appending to the day's result log file in a data folder of the test's own.
#include "notify/ResultLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/TestFolder_win.h"

namespace {

const std::string kWeb01 = "HTTP　|　80ポート　|　web01";
const std::string kWeb02 = "HTTPS　|　443ポート　|　web02";

class ResultLogTest : public ::testing::Test {
protected:
    // The running test's name goes to the folder, which keeps the tests of this fixture apart. A
    // fixture is constructed while its test is current, so the info pointer is not null here.
    ResultLogTest() : m_folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    void SetUp() override {
        m_dataFolder = m_folder.Path();
        // The log writer does not make this folder itself and throws when it is missing, so it has
        // to exist before any test body runs.
        ASSERT_TRUE(::CreateDirectoryW(WideFromCp932(m_dataFolder + "Log").c_str(), nullptr));
    }

    CTestFolder m_folder;
    // Ends with a backslash, since "Log" and the file names are appended to it directly.
    std::string m_dataFolder;
};

TEST_F(ResultLogTest, LinesAreAppendedWithCrLfToTheDaysFile) {
    const std::string path = m_dataFolder + "Log\\20240105LogFile.txt";
    ASSERT_TRUE(WriteWholeFile(path, "kept\r\n"));  // what is there is never cut
    WriteResultLog(m_dataFolder, 1, kWeb01, {2024, 1, 5, 9, 3, 7});
    WriteResultLog(m_dataFolder, 0, kWeb02, {2024, 1, 5, 23, 5, 0});
    EXPECT_EQ(ReadWholeFile(path),
              "kept\r\n"
              "2024年1月5日 9:3:7 [成功] HTTP　|　80ポート　|　web01\r\n"
              "2024年1月5日 23:5:0 [失敗] HTTPS　|　443ポート　|　web02\r\n");
}

TEST_F(ResultLogTest, TheFileIsMadeWhenMissingAndMidnightStartsANewOne) {
    WriteResultLog(m_dataFolder, 1, kWeb01, {2024, 12, 31, 23, 59, 59});
    WriteResultLog(m_dataFolder, 0, kWeb02, {2025, 1, 1, 0, 0, 1});
    EXPECT_EQ(ReadWholeFile(m_dataFolder + "Log\\20241231LogFile.txt"),
              "2024年12月31日 23:59:59 [成功] " + kWeb01 + "\r\n");
    EXPECT_EQ(ReadWholeFile(m_dataFolder + "Log\\20250101LogFile.txt"),
              "2025年1月1日 0:0:1 [失敗] " + kWeb02 + "\r\n");
}

// This overload takes no moment, so the test has to find out which day's file was written.
TEST_F(ResultLogTest, TheClockNamesTheFileAndDatesTheLine) {
    // The clock is read on both sides of the write because midnight may pass in between; the
    // line's own moment lies between the two readings.
    SYSTEMTIME before;
    ::GetLocalTime(&before);
    WriteResultLog(m_dataFolder, 1, kWeb01);
    SYSTEMTIME after;
    ::GetLocalTime(&after);
    // The time of day can stay 0, as the path is formed from the date alone.
    const LocalTime days[] = {{before.wYear, before.wMonth, before.wDay, 0, 0, 0},
                              {after.wYear, after.wMonth, after.wDay, 0, 0, 0}};
    std::string content;
    for (const LocalTime& day : days) {
        content = ReadWholeFile(FormatResultLogPath(m_dataFolder, day));
        // The first day with any content is the one written to; this relies on a missing file
        // reading as empty.
        if (!content.empty()) break;
    }
    const std::string datePrefix = std::to_string(before.wYear) + "年";
    EXPECT_EQ(content.compare(0, datePrefix.size(), datePrefix), 0) << content;
    EXPECT_THAT(content, ::testing::EndsWith(" [成功] " + kWeb01 + "\r\n"));
}

TEST_F(ResultLogTest, AMissingLogFolderOrAHolderThatDoesNotLetGoIsAnError) {
    EXPECT_THROW(WriteResultLog(m_dataFolder + "gone\\", 1, kWeb01, {2024, 1, 5, 9, 3, 7}),
                 std::runtime_error);
    const std::string path = m_dataFolder + "Log\\20240105LogFile.txt";
    ASSERT_TRUE(WriteWholeFile(path, "kept\r\n"));
    {
        // Share mode 0 makes every other open of the file fail for as long as this handle lives.
        // The inner block closes it before the content is read back below.
        CFileHandle holder(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_THROW(WriteResultLog(m_dataFolder, 1, kWeb01, {2024, 1, 5, 9, 3, 7}),
                     std::runtime_error);
    }
    EXPECT_EQ(ReadWholeFile(path), "kept\r\n");
}

// The write meets a file that is held at first and must keep trying until it is let go, rather
// than throw at the first refusal.
TEST_F(ResultLogTest, AReaderHoldingTheFileAMomentDelaysTheLineButDoesNotLoseIt) {
    const std::string path = m_dataFolder + "Log\\20240105LogFile.txt";
    ASSERT_TRUE(WriteWholeFile(path, "kept\r\n"));
    // Opened before the thread starts, so the file is already held when the write begins.
    CFileHandle holder(::CreateFileW(WideFromCp932(path).c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    // A backup program or an editor lets go of it after 300 ms.
    std::thread release([&holder] {
        ::Sleep(300);
        holder.Close();
    });
    EXPECT_NO_THROW(WriteResultLog(m_dataFolder, 1, kWeb01, {2024, 1, 5, 9, 3, 7}));
    // The join must be reached even if the write throws, which the macro above ensures by catching
    // it: destroying a thread that is still joinable ends the process.
    release.join();
    EXPECT_EQ(ReadWholeFile(path), "kept\r\n2024年1月5日 9:3:7 [成功] " + kWeb01 + "\r\n");
}

// An open with share mode 0 succeeds only if no other handle to the file is left, so it shows that
// the writer closed its own before returning.
TEST_F(ResultLogTest, TheFileIsHeldOnlyWhileALineIsWritten) {
    WriteResultLog(m_dataFolder, 1, kWeb01, {2024, 1, 5, 9, 3, 7});
    // Between lines anyone may open it without sharing.
    CFileHandle other(
        ::CreateFileW(WideFromCp932(m_dataFolder + "Log\\20240105LogFile.txt").c_str(),
                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(other);
}

}  // namespace
